#pragma once

// The document-level data an output keeps of its sources: the files embedded in
// them (/Names /EmbeddedFiles) and the language of the first source. A file's
// name is made unique in the output ("report (2).txt") when two sources embed
// files of the same name; its data is copied as it is stored, not decoded. Each
// file entry is rebuilt from its names, description and data only, so
// nothing else it may point at comes along. Read when the first page of a source
// is copied (a merge closes each source before the next is opened).

#include <set>
#include <string>

class QPDF;
class PdfSourceFile;

class OutputDocumentData {
public:
    // Before or after the first page of `source` is copied into `output`.
    void sourceUsed(QPDF& output, PdfSourceFile& source);

    // "name (2).ext" for the second file named "name.ext", and so on.
    static std::string uniqueName(const std::string& name, const std::set<std::string>& taken);

private:
    void copyEmbeddedFiles(QPDF& output, PdfSourceFile& source);

    std::set<long long> sources_;
    std::set<std::string> names_;
    bool first_ = true;
    bool namesTaken_ = false;
};
