#pragma once

// The optional content (layers) of an output, so that a layer hidden by default in
// a source stays hidden in the output. A source whose pages are copied whole (a
// merge) brings all its groups; a source whose pages take along only what they use
// (split, mix) brings the groups those pages refer to: from their resources'
// /Properties, their XObjects' /OC (and those of the forms they draw), and their
// annotations' /OC. Each source's default state (/ON, /OFF, /BaseState), its /Order
// of the layers panel, its radio-button groups, its locked groups and its usage
// applications (/AS: shown on screen, not printed) are kept for those groups, in
// one default configuration. Alternative configurations (/Configs) are not.
// Read as pages are copied (a merge closes each source before the next is opened).

#include <map>
#include <set>
#include <vector>

#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

class QPDF;
class PdfSourceFile;

class OutputOptionalContent {
public:
    // After `sourcePage` of `source` was copied into `output`.
    void pageCopied(QPDF& output, PdfSourceFile& source, QPDFObjectHandle sourcePage);
    // Writes /OCProperties into the output's catalogue (nothing if no copied page
    // came from a document with optional content).
    void write(QPDF& output);

    // What one document gives the output, as objects of the output.
    struct Groups {
        std::vector<QPDFObjectHandle> groups, off, locked;
        QPDFObjectHandle order, radioButtons, usage;  // arrays, or uninitialised
    };

private:
    struct Source {
        std::set<QPDFObjGen> listed;  // the document's /OCGs
        std::set<QPDFObjGen> used;
        bool all = false;
        bool none = false;  // no optional content to keep
    };
    std::map<long long, Source> sources_;
    std::map<long long, Groups> given_;
    std::vector<long long> order_;  // sources in the order their first page came
    Groups own_;
    bool ownTaken_ = false;
    bool hasOwn_ = false;
};
