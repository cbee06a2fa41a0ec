#include "engines/pdf/ForeignCopyDepth.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace {

unsigned long long key(QPDFObjGen og)
{
    return (static_cast<unsigned long long>(static_cast<unsigned int>(og.getObj())) << 32)
           | static_cast<unsigned int>(og.getGen());
}

// Where qpdf's copy stops: at page tree nodes, and at pages other than the one
// copied. Only a dictionary whose /Type says so can be either, so the others are
// settled without qpdf's checks (which look the page list up each time).
bool copyStopsAt(QPDFObjectHandle& node, bool top)
{
    QPDFObjectHandle type = node.getKey("/Type");
    if (type.isNameAndEquals("/Pages"))
        return node.isPagesObject();
    if (type.isNameAndEquals("/Page"))
        return !top && node.isPageObject();
    return false;
}

}  // namespace

void ForeignCopyDepth::check(QPDFObjectHandle object, std::vector<QPDFObjectHandle>* walked)
{
    // Depth-first and marking on entry, the order in which qpdf reserves objects:
    // the depth reached here is the depth of qpdf's recursion. The children of all
    // open levels share one vector; a level is the range of its own children.
    struct Level {
        size_t begin;
        size_t next;
        size_t end;
    };
    std::vector<QPDFObjectHandle> children;
    std::vector<Level> path;
    std::vector<QPDFObjGen> added;  // marked by this check, unmarked again when it fails
    const auto enter = [&](QPDFObjectHandle node, bool top) {
        const qpdf_object_type_e type = node.getTypeCode();  // reads an indirect object
        if (type != ::ot_array && type != ::ot_dictionary && type != ::ot_stream)
            return;  // no level below it
        if (type == ::ot_dictionary && copyStopsAt(node, top))
            return;
        if (node.isIndirect()) {
            const QPDFObjGen id = node.getObjGen();
            if (!copied_.insert(key(id)).second)
                return;  // copied by an earlier check, or seen by this one
            added.push_back(id);
            if (walked)
                walked->push_back(node);
        }
        const size_t begin = children.size();
        // Direct numbers, names and strings (a font's /Widths, a /MediaBox) add no
        // level: only what can hold more is walked.
        const auto push = [&](QPDFObjectHandle&& item) {
            if (item.isIndirect() || item.isArray() || item.isDictionary())
                children.push_back(std::move(item));
        };
        switch (type) {
        case ::ot_array:
            for (auto& item : node.getArrayAsVector())
                push(std::move(item));
            break;
        case ::ot_dictionary:
            // The values of the keys in qpdf's order (sorted); null values are no
            // containers and add no level.
            for (auto& item : node.getDictAsMap())
                push(std::move(item.second));
            break;
        case ::ot_stream: children.push_back(node.getDict()); break;
        default: return;
        }
        if (path.size() >= static_cast<size_t>(maxDepth))
            throw std::runtime_error("its objects are nested more than " + std::to_string(maxDepth) + " levels deep");
        path.push_back({begin, begin, children.size()});
    };
    try {
        enter(object, true);
        while (!path.empty()) {
            Level& level = path.back();
            if (level.next == level.end) {
                children.resize(level.begin);
                path.pop_back();
                continue;
            }
            const size_t at = level.next++;
            enter(children[at], false);  // may invalidate `level`
        }
    } catch (...) {
        for (const QPDFObjGen& id : added)
            copied_.erase(key(id));
        if (walked)
            walked->clear();
        throw;
    }
}
