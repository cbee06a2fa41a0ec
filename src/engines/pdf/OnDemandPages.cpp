#include "engines/pdf/OnDemandPages.h"

#include <qpdf/QPDF.hh>

#include <iterator>
#include <stdexcept>

namespace {

constexpr size_t kMaxDepth = 64;
constexpr const char* kInheritedKeys[] = {"/MediaBox", "/CropBox", "/Resources", "/Rotate"};
constexpr unsigned kResourcesBit = 1u << 2;

// A node qpdf would read as it stands; nodes that carry direct resources are left
// to qpdf, which turns them into an object shared by the pages beneath.
bool plainNode(QPDFObjectHandle node)
{
    if (!node.isIndirect() || !node.isDictionary() || !node.getKey("/Type").isNameAndEquals("/Pages")
        || !node.getKey("/Kids").isArray())
        return false;
    return !node.hasKey("/Resources") || node.getKey("/Resources").isIndirect();
}

// The inheritable keys a node holds, a bit per entry of kInheritedKeys: pages
// then look only at the nodes that hold what they lack, and the nodes with many
// kids (a flat tree's root) are not parsed again for every reading.
unsigned inheritedKeys(QPDFObjectHandle node)
{
    unsigned keys = 0;
    for (size_t i = 0; i < std::size(kInheritedKeys); ++i)
        if (node.hasKey(kInheritedKeys[i]))
            keys |= 1u << i;
    return keys;
}

// qpdf reads the whole page tree the first time it asks whether an object is a
// page or a node (every copy of a page asks), and keeps it. Each reading is given
// a catalog whose /Pages is a stand-in holding only the first page, so qpdf reads
// that instead; the real tree stays where it is, reached through the object
// numbers of the index. For a plain tree qpdf's answers do not change: they come
// from /Type. The page in it has what it inherits already, so that qpdf finds
// nothing to mend on it (such as a missing /MediaBox). The stand-in is direct: a
// new indirect object would make qpdf read every object of the file to find the
// next free number.
void hidePageTree(QPDF& qpdf, QPDFObjectHandle firstPage)
{
    auto standIn = QPDFObjectHandle::parse("<< /Type /Pages /Count 1 >>");
    auto kids = QPDFObjectHandle::newArray();
    kids.appendItem(firstPage);
    standIn.replaceKey("/Kids", kids);
    qpdf.getRoot().replaceKey("/Pages", standIn);
    qpdf.getAllPages();
}

}  // namespace

std::unique_ptr<OnDemandPages> OnDemandPages::index(std::shared_ptr<QPDF>& document, Reader readAfresh, int pagesPerReading)
{
    std::unique_ptr<OnDemandPages> pages(new OnDemandPages);
    pages->reader_ = std::move(readAfresh);
    pages->document_ = document;
    pages->pagesPerReading_ = std::max(1, pagesPerReading);
    if (document->numWarnings() != 0)
        return nullptr;  // a repaired file: qpdf's own reading
    // Forms are read from every page (qpdf's form helper walks them all to find
    // the fields' widgets), so a document with a form is read at once.
    if (document->getRoot().hasKey("/AcroForm"))
        return nullptr;
    QPDFObjectHandle root = document->getRoot().getKey("/Pages");
    if (!plainNode(root))
        return nullptr;
    pages->nodes_.push_back({root.getObjGen(), -1, inheritedKeys(root)});

    std::set<QPDFObjGen> nodesSeen{root.getObjGen()};
    std::set<QPDFObjGen> pagesSeen;
    std::set<QPDFObjGen> resourcesSeen;
    auto note = [&](QPDFObjectHandle item) {
        if (item.isIndirect() && item.isDictionary() && !resourcesSeen.insert(item.getObjGen()).second)
            pages->sharedResources_.insert(item.getObjGen());
    };

    // A node's kids are taken as object numbers when it is entered, so a node
    // listing thousands of pages is parsed once, not again in every reading.
    struct Frame {
        int node;
        std::vector<QPDFObjGen> kids;
        size_t nextKid = 0;
    };
    auto enter = [](QPDFObjectHandle node, int index, std::vector<Frame>& path) {
        Frame frame{index, {}};
        QPDFObjectHandle kids = node.getKey("/Kids");
        const int count = kids.getArrayNItems();
        frame.kids.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            QPDFObjectHandle kid = kids.getArrayItem(i);
            if (!kid.isIndirect())
                return false;
            frame.kids.push_back(kid.getObjGen());
        }
        path.push_back(std::move(frame));
        return true;
    };
    std::vector<Frame> path;
    if (!enter(root, 0, path))
        return nullptr;
    while (!path.empty()) {
        QPDF& qpdf = *pages->document_;
        Frame& frame = path.back();
        if (frame.nextKid >= frame.kids.size()) {
            path.pop_back();
            continue;
        }
        const int parent = frame.node;
        QPDFObjectHandle kid = qpdf.getObject(frame.kids[frame.nextKid++]);
        if (!kid.isDictionary())
            return nullptr;
        if (kid.hasKey("/Kids")) {
            if (!plainNode(kid) || !nodesSeen.insert(kid.getObjGen()).second || path.size() >= kMaxDepth)
                return nullptr;
            pages->nodes_.push_back({kid.getObjGen(), parent, inheritedKeys(kid)});
            if (!enter(kid, int(pages->nodes_.size()) - 1, path))
                return nullptr;
            continue;
        }
        if (!kid.getKey("/Type").isNameAndEquals("/Page") || !pagesSeen.insert(kid.getObjGen()).second)
            return nullptr;
        pages->pages_.push_back(kid.getObjGen());
        pages->pageParents_.push_back(parent);

        // The resources the page has once it takes what it inherits, found without
        // changing the page: if the walk gives up, qpdf reads the tree as it is.
        QPDFObjectHandle resources = kid.getKey("/Resources");
        for (int node = parent; !kid.hasKey("/Resources") && node >= 0; node = pages->nodes_[size_t(node)].parent) {
            if (pages->nodes_[size_t(node)].inherited & kResourcesBit) {
                resources = qpdf.getObject(pages->nodes_[size_t(node)].object).getKey("/Resources");
                break;
            }
        }
        if (resources.isDictionary()) {
            note(resources);
            note(resources.getKey("/Font"));
            note(resources.getKey("/XObject"));
        }

        if (++pages->pagesRead_ >= pages->pagesPerReading_) {
            if (qpdf.numWarnings() != 0)
                return nullptr;
            pages->takeFreshReading(false);  // the tree stays in view until the walk is done
            document = pages->document_;
        }
    }
    if (pages->document_->numWarnings() != 0 || pages->pages_.empty())
        return nullptr;
    hidePageTree(*pages->document_, pages->preparedPage(*pages->document_, 0));
    pages->pagesRead_ = 0;
    return pages;
}

QPDFObjectHandle OnDemandPages::page(int index)
{
    QPDFObjectHandle page = preparedPage(*document_, index);
    ++pagesRead_;
    return page;
}

QPDFObjectHandle OnDemandPages::preparedPage(QPDF& qpdf, int index)
{
    QPDFObjectHandle page = qpdf.getObject(pageObject(index));
    if (!page.isDictionary() || !page.getKey("/Type").isNameAndEquals("/Page"))
        throw std::runtime_error("the file changed while it was read: page " + std::to_string(index + 1)
                                 + " is no longer where it was");
    for (size_t k = 0; k < std::size(kInheritedKeys); ++k) {
        const char* key = kInheritedKeys[k];
        if (page.hasKey(key))
            continue;
        for (int node = pageParents_[size_t(index)]; node >= 0; node = nodes_[size_t(node)].parent) {
            if (!(nodes_[size_t(node)].inherited & (1u << k)))
                continue;
            QPDFObjectHandle value = qpdf.getObject(nodes_[size_t(node)].object).getKey(key);
            page.replaceKey(key, value.isIndirect() ? value : value.shallowCopy());
            break;
        }
    }
    // Its place in the tree is known from the index; copying the page would
    // otherwise look at its parent, parsing a node that may list every page.
    page.removeKey("/Parent");
    return page;
}

void OnDemandPages::takeFreshReading(bool hideTree)
{
    std::shared_ptr<QPDF> fresh = reader_();
    if (hideTree)
        hidePageTree(*fresh, preparedPage(*fresh, 0));
    document_ = std::move(fresh);
    pagesRead_ = 0;
    ++readings_;
}
