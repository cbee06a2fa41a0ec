#pragma once

// The pages of a large document, read as they are needed.
//
// qpdf keeps every object it has parsed until the document is closed. A split of
// a file of thousands of pages would hold its whole page tree (about 3 KB a page)
// and the objects of every page copied so far. Here the tree is walked a part at a
// time, the document read afresh from its file after each part, and only its shape
// is kept: one object number per page and the nodes above it. While a job runs,
// the document is read afresh between two outputs once enough pages have been read
// since the last time, which lets go of the objects of the pages done.
//
// Only a plain tree is read this way: every node an indirect dictionary of type
// /Pages with a /Kids array, every page an indirect dictionary of type /Page seen
// once, no loop, at most 64 levels, no direct /Resources on a node, and nothing
// qpdf had to warn about. For such a tree the pages are exactly those qpdf finds;
// any other is left to qpdf's own reading, which repairs what it can.

#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <functional>
#include <memory>
#include <set>
#include <vector>

class QPDF;

class OnDemandPages {
public:
    // Reads the document afresh from its file; throws when it cannot, or when qpdf
    // warns while reading it.
    using Reader = std::function<std::shared_ptr<QPDF>()>;

    // Walks the page tree of `document`, reading it afresh with `readAfresh` every
    // `pagesPerReading` pages; `document` is then the latest reading. Returns null
    // when the tree is not plain (`document` is still a sound reading of the file).
    // Throws what qpdf or readAfresh throws.
    static std::unique_ptr<OnDemandPages> index(std::shared_ptr<QPDF>& document, Reader readAfresh, int pagesPerReading);

    const std::shared_ptr<QPDF>& document() const { return document_; }
    int pageCount() const { return static_cast<int>(pages_.size()); }
    QPDFObjGen pageObject(int index) const { return pages_.at(static_cast<size_t>(index)); }

    // Page `index` (from 0) with the attributes it inherits from the tree put on
    // it, as qpdf's pushInheritedAttributesToPage would. Throws std::runtime_error
    // when the object is no longer a page (the file changed under the job).
    QPDFObjectHandle page(int index);

    // Resource dictionaries (a page's /Resources, its /Font and /XObject) that more
    // than one page uses, as PageResourceTrimmer would find them.
    const std::set<QPDFObjGen>& sharedResources() const { return sharedResources_; }

    // True once enough pages were read since the last reading to make reading the
    // document afresh worthwhile.
    bool worthReadingAfresh() const { return pagesRead_ >= pagesPerReading_; }
    // Reads the document afresh: every object handle taken from the previous
    // reading is then void, and what was parsed for it let go. Throws what the
    // reader throws; the previous reading then stays.
    void readAfresh() { takeFreshReading(true); }
    int readings() const { return readings_; }  // including the walk's

private:
    struct Node {
        QPDFObjGen object;
        int parent;              // -1 for the root
        unsigned inherited = 0;  // which of the inheritable keys it holds, a bit each
    };

    OnDemandPages() = default;
    void takeFreshReading(bool hideTree);
    QPDFObjectHandle preparedPage(QPDF& qpdf, int index);  // page() from `qpdf`, not counted as read

    Reader reader_;
    std::shared_ptr<QPDF> document_;
    int pagesPerReading_ = 1;
    int pagesRead_ = 0;
    int readings_ = 1;
    std::vector<QPDFObjGen> pages_;
    std::vector<int> pageParents_;  // node of each page
    std::vector<Node> nodes_;
    std::set<QPDFObjGen> sharedResources_;
};
