#pragma once

// Keeps a copied page from dragging along the fonts and images of other pages.
// Many writers put every font and image of a document into one resource
// dictionary that all pages share; a page copied on its own would then take all
// of them along, and every file of a split would be as large as its source.
//
// Before its first copy, a page whose /Resources (or whose /Font or /XObject
// dictionary) is shared with another page gets a resource dictionary of its own
// (a shallow copy, so the source's other pages are untouched) whose /Font and
// /XObject hold only the names its content uses. Names used by the form XObjects
// it paints are kept as well when the form does not resolve them itself (forms
// without /Resources use the page's), and so are those of annotation appearance
// streams without /Resources. Forms keep their own /Resources as they are. Only
// /Font and /XObject are trimmed: they hold the large objects, and the other kinds
// can be reached in ways a name scan of the content does not see.
//
// A page whose content, or the content of a form it paints, cannot be read (bad
// tokens, undecodable data, a warning from qpdf while reading) keeps its resources
// as they are: nothing that might be used is ever dropped.
//
// Pages whose resources no other page shares are left alone without reading their
// content, so a source whose pages each carry their own resources costs nothing;
// and a page whose decoded content names every entry it is given is left alone
// after a quick scan of the bytes, without tokenizing.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

class QPDF;

class PageResourceTrimmer {
public:
    // `knownShared`: the shared dictionaries, when the caller already found them
    // (OnDemandPages); otherwise they are found from every page on the first trim.
    explicit PageResourceTrimmer(QPDF& source, const std::set<QPDFObjGen>* knownShared = nullptr);

    // Trims `page`, a page of the source whose inherited attributes are already on
    // the page, the first time it is called for that page; later calls do nothing.
    // Never throws: a page that cannot be trimmed is left as it is.
    void trim(QPDFObjectHandle page);

    // Pages trimmed so far (resources actually replaced), for tests and diagnostics.
    int trimmedPages() const { return trimmed_; }

private:
    using Names = std::optional<std::set<std::string>>;

    void findSharedResources();
    bool isShared(QPDFObjectHandle item) const;
    void trimPage(QPDFObjectHandle page);
    // The decoded content of a page or a form; nullopt when it cannot be read.
    std::optional<std::string> decoded(QPDFObjectHandle content);
    // The names the content of a page or a form uses; nullopt when it cannot be read.
    Names readNames(QPDFObjectHandle content);

    // What a form XObject takes from the page that paints it.
    struct FormUse {
        bool readable = false;
        std::vector<std::string> pageNames;      // names it does not resolve itself
        std::vector<QPDFObjectHandle> ownForms;  // forms it paints from its own resources
    };
    const FormUse& formUse(QPDFObjectHandle form);
    size_t keyCount(QPDFObjectHandle dict);

    QPDF& source_;
    bool sharingKnown_ = false;
    std::set<QPDFObjGen> shared_;  // resource dictionaries used by more than one page
    std::set<QPDFObjGen> seenPages_;
    std::map<QPDFObjGen, FormUse> forms_;  // forms are often painted by many pages: read once
    std::map<QPDFObjGen, size_t> keyCounts_;
    int trimmed_ = 0;
};
