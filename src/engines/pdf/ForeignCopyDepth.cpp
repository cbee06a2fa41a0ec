#include "engines/pdf/ForeignCopyDepth.h"

#include "engines/io/ObjectKey.h"

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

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
        const bool indirect = node.isIndirect();
        const unsigned long long id = indirect ? objectKey(node.getObjGen()) : 0;
        if (indirect && (copied_.count(id) || pageTreeNodes_.count(id)))
            return;  // copied by an earlier check or seen by this one; or where the copy stops
        const qpdf_object_type_e type = node.getTypeCode();  // reads an indirect object
        if (type != ::ot_array && type != ::ot_dictionary && type != ::ot_stream)
            return;  // no level below it
        std::map<std::string, QPDFObjectHandle> entries;
        if (type == ::ot_dictionary) {
            // Where qpdf's copy stops: at page tree nodes, and at pages other than the
            // one copied. Only a dictionary whose /Type says so can be either, so the
            // others are settled without qpdf's checks (which look the page list up).
            entries = node.getDictAsMap();
            const auto pageType = entries.find("/Type");
            if (pageType != entries.end()) {
                if (pageType->second.isNameAndEquals("/Pages") && node.isPagesObject()) {
                    if (indirect)
                        pageTreeNodes_.insert(id);
                    return;
                }
                if (!top && pageType->second.isNameAndEquals("/Page") && node.isPageObject())
                    return;
            }
        }
        if (indirect) {
            copied_.insert(id);
            added.push_back(node.getObjGen());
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
            for (auto& item : entries)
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
            copied_.erase(objectKey(id));
        if (walked)
            walked->clear();
        throw;
    }
}
