/*
 * Walks a page tree through its /Kids arrays, either to measure its depth or to rebuild it.
 * PdfSourceFile::open measures before qpdf lists the pages, and turns to the repair when the tree
 * is too deep or qpdf throws. The repair gathers the page objects first and only then hangs them
 * under a new /Pages node, so a tree without pages is left as it was.
 */
#include "engines/pdf/PageTreeRepair.h"

#include <qpdf/QPDF.hh>

#include <set>
#include <vector>

bool pageTreeDeeperThan(QPDFObjectHandle root, int limit)
{
    std::set<QPDFObjGen> seen;
    std::vector<std::pair<QPDFObjectHandle, int>> pending{{root, 0}};
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        // Direct nodes have no object id to remember, but a cycle has to pass through an indirect
        // one, so the walk still ends.
        if (!node.isDictionary() || (node.isIndirect() && !seen.insert(node.getObjGen()).second))
            continue;
        if (depth > limit)
            return true;
        auto kids = node.getKey("/Kids");
        if (node.getKey("/Type").isNameAndEquals("/Page") || !kids.isArray())
            continue;
        for (int i = 0; i < kids.getArrayNItems(); ++i)
            pending.emplace_back(kids.getArrayItem(i), depth + 1);
    }
    return false;
}

namespace {

struct InheritedAttributes {
    QPDFObjectHandle mediaBox, cropBox, resources, rotate;
};

// Reads a page tree that qpdf refuses (a node that is its own ancestor, a node
// under two parents) the way viewers do: each node once, in order, each page
// taking what it inherits.
void collectPages(QPDFObjectHandle node, InheritedAttributes inherited, std::set<QPDFObjGen>& seen,
                  std::vector<QPDFObjectHandle>& pages, int depth)
{
    // The set is tried last: a node cut off by the depth limit is not marked, so a shorter path
    // can still reach it.
    if (!node.isDictionary() || !node.isIndirect() || depth > kMaxPageTreeDepth || !seen.insert(node.getObjGen()).second)
        return;
    auto kids = node.getKey("/Kids");
    // These point into this call's own copy of the attributes, so what one branch sets does not
    // reach its siblings.
    const std::pair<const char*, QPDFObjectHandle*> keys[] = {{"/MediaBox", &inherited.mediaBox},
                                                              {"/CropBox", &inherited.cropBox},
                                                              {"/Resources", &inherited.resources},
                                                              {"/Rotate", &inherited.rotate}};
    if (node.getKey("/Type").isNameAndEquals("/Page") || !kids.isArray()) {
        // The page's own entry wins: under a node with /Rotate 90, a page without /Rotate gets 90
        // and one with /Rotate 0 keeps 0.
        for (auto [key, value] : keys)
            if (!node.hasKey(key) && value->isInitialized())
                node.replaceKey(key, *value);
        pages.push_back(node);
        return;
    }
    for (auto [key, value] : keys)
        if (node.hasKey(key))
            *value = node.getKey(key);
    for (int i = 0; i < kids.getArrayNItems(); ++i)
        collectPages(kids.getArrayItem(i), inherited, seen, pages, depth + 1);
}

}  // namespace

bool repairPageTree(QPDF& qpdf)
{
    std::set<QPDFObjGen> seen;
    std::vector<QPDFObjectHandle> pages;
    collectPages(qpdf.getRoot().getKey("/Pages"), {}, seen, pages, 0);
    if (pages.empty())
        return false;
    auto tree = qpdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Pages >>"));
    auto kids = QPDFObjectHandle::newArray();
    for (auto& page : pages) {
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/Parent", tree);
        kids.appendItem(page);
    }
    tree.replaceKey("/Kids", kids);
    tree.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(pages.size())));
    qpdf.getRoot().replaceKey("/Pages", tree);
    // qpdf caches its page list and does not notice a tree replaced directly.
    qpdf.updateAllPagesCache();
    return !qpdf.getAllPages().empty();
}
