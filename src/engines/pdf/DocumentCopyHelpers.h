#pragma once

// What copying pages out of one document needs of it, made on first use and kept
// for every copy from it: qpdf's forms helper, the named destinations, the pages
// whose links were prepared, and the resource trimmer.

#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <memory>
#include <set>

class QPDF;
class QPDFAcroFormDocumentHelper;
class QPDFNameTreeObjectHelper;
class PageResourceTrimmer;

class DocumentCopyHelpers {
public:
    // `document` is the document's current reading, which the document may replace
    // (see OnDemandPages): the helpers always use the reading of the moment.
    explicit DocumentCopyHelpers(const std::shared_ptr<QPDF>& document);
    ~DocumentCopyHelpers();
    DocumentCopyHelpers(const DocumentCopyHelpers&) = delete;
    DocumentCopyHelpers& operator=(const DocumentCopyHelpers&) = delete;

    QPDFAcroFormDocumentHelper& forms();
    // The destination a named destination (a name: the catalog's /Dests; a string:
    // the /Dests name tree) stands for; null when there is none.
    QPDFObjectHandle namedDestination(QPDFObjectHandle name);
    // Pages whose links were prepared for copying (see PageImporter).
    std::set<QPDFObjGen>& preparedPages() { return preparedPages_; }

    // With `on`, each page copied takes along only the fonts and images its own
    // content uses, where its resources are shared with other pages (see
    // PageResourceTrimmer); `shared` is what a document read on demand knows of them.
    void setCopyUsedResourcesOnly(bool on, const std::set<QPDFObjGen>* shared);
    PageResourceTrimmer* resourceTrimmer() const { return trimmer_.get(); }

    // The document was read afresh: every helper held objects of the old reading.
    void documentReplaced(const std::set<QPDFObjGen>* shared);

private:
    const std::shared_ptr<QPDF>& document_;
    std::unique_ptr<QPDFAcroFormDocumentHelper> forms_;
    std::unique_ptr<QPDFNameTreeObjectHelper> destinationNames_;
    bool destinationNamesRead_ = false;
    std::set<QPDFObjGen> preparedPages_;
    std::unique_ptr<PageResourceTrimmer> trimmer_;
};
