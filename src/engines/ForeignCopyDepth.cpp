/*
 * Measures how deeply the objects reachable from one object nest, using an explicit stack instead
 * of recursion, and throws beyond maxDepth levels. Objects accepted by earlier calls stay in
 * copied_ and are not entered again, so a later call measures only what is new. A call that throws
 * adds nothing to copied_.
 */
#include "engines/ForeignCopyDepth.h"

#include <stdexcept>
#include <string>
#include <vector>

void ForeignCopyDepth::check(QPDFObjectHandle object)
{
    // Depth-first and marking on entry, the order in which qpdf reserves objects:
    // the depth reached here is the depth of qpdf's recursion.
    struct Level {
        std::vector<QPDFObjectHandle> children;
        size_t next = 0;
    };
    std::vector<Level> path;
    std::set<QPDFObjGen> seen;
    const auto enter = [&](QPDFObjectHandle node, bool top) {
        // Page tree nodes and other pages end the walk, so a /Parent link does not pull in the
        // whole document; the starting object may itself be a page.
        if (node.isPagesObject() || (!top && node.isPageObject()))
            return;
        if (node.isIndirect()) {
            const QPDFObjGen id = node.getObjGen();
            // Entering an indirect object once also ends cycles.
            if (copied_.count(id) || !seen.insert(id).second)
                return;
        }
        Level level;
        if (node.isArray()) {
            level.children = node.getArrayAsVector();
        } else if (node.isDictionary()) {
            for (const std::string& key : node.getKeys())
                level.children.push_back(node.getKey(key));
        } else if (node.isStream()) {
            level.children.push_back(node.getDict());
        } else {
            return;
        }
        if (path.size() >= static_cast<size_t>(maxDepth))
            throw std::runtime_error("its objects are nested more than " + std::to_string(maxDepth) + " levels deep");
        path.push_back(std::move(level));
    };
    enter(object, true);
    while (!path.empty()) {
        Level& level = path.back();
        if (level.next == level.children.size()) {
            path.pop_back();
            continue;
        }
        enter(level.children[level.next++], false);  // may invalidate `level`
    }
    copied_.insert(seen.begin(), seen.end());
}
