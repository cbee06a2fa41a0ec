/*
 * Makes equal numbers, names, booleans and short flat arrays in a graph of qpdf objects use one
 * object instead of many. A walk starts at a root, rewrites dictionaries and arrays in place and
 * puts the indirect objects it meets on a pending list, each walked once by its object key. Single
 * values can also be looked up alone, either keeping the caller's object as the shared one or
 * keeping a copy of it. The tables are members, so later calls find what earlier ones kept. A
 * shared object must not be changed in place, as the change would show wherever it is used.
 */
#include "engines/pdf/SharedScalars.h"

#include "engines/io/ObjectKey.h"

#include <utility>

namespace {

// Direct objects nest no deeper than this in what qpdf parses or copies.
constexpr int kMaxDepth = 64;
constexpr int kMaxSharedArray = 1024;

// A short direct array of numbers, names and booleans (a box, a matrix, a font's
// widths): shared whole, as it is written the same wherever it is.
bool sharesWhole(const std::vector<QPDFObjectHandle>& items)
{
    if (items.empty() || items.size() > size_t(kMaxSharedArray))
        return false;
    for (const QPDFObjectHandle& constItem : items) {
        QPDFObjectHandle item = constItem;
        // An indirect item is written as a reference and not as its value. One such item, or a
        // string, null or nested container, keeps the whole array from being shared.
        if (item.isIndirect())
            return false;
        switch (item.getTypeCode()) {
        case ::ot_integer:
        case ::ot_real:
        case ::ot_name:
        case ::ot_boolean: break;
        default: return false;
        }
    }
    return true;
}

bool sharesWhole(QPDFObjectHandle array)
{
    return sharesWhole(array.getArrayAsVector());
}

}  // namespace

// With copyFirst the first object of a value is copied before it is kept, so the table does not
// hold the caller's own. Other types give an uninitialized handle, which callers test for.
QPDFObjectHandle SharedScalars::sharedValue(QPDFObjectHandle scalar, bool copyFirst)
{
    const auto kept = [&](auto& values, auto value) -> QPDFObjectHandle {
        auto found = values.find(value);
        if (found != values.end())
            return found->second;
        QPDFObjectHandle first = copyFirst ? scalar.shallowCopy() : scalar;
        values.emplace(std::move(value), first);
        return first;
    };
    switch (scalar.getTypeCode()) {
    case ::ot_integer: return kept(integers_, scalar.getIntValue());
    // 0.5 and 0.50 therefore stay two objects.
    case ::ot_real: return kept(reals_, scalar.getRealValue());  // by its written form
    case ::ot_name: return kept(names_, scalar.getName());
    case ::ot_boolean: {
        QPDFObjectHandle& single = booleans_[scalar.getBoolValue() ? 1 : 0];
        if (!single.isInitialized())
            single = copyFirst ? scalar.shallowCopy() : scalar;
        return single;
    }
    default: return {};
    }
}

QPDFObjectHandle SharedScalars::shared(QPDFObjectHandle scalar)
{
    if (scalar.isIndirect())
        return scalar;
    if (scalar.isArray())
        return sharesWhole(scalar) ? sharedArray(scalar) : scalar;
    QPDFObjectHandle single = sharedValue(scalar, false);
    return single.isInitialized() ? single : scalar;
}

QPDFObjectHandle SharedScalars::sharedArray(QPDFObjectHandle array)
{
    // The key is taken before the walk. It stays right afterwards, since items are only replaced
    // by ones written the same.
    auto [it, added] = arrays_.try_emplace(array.unparse(), array);
    if (added)
        walk(array, 1);  // its own numbers and names shared too
    return added ? array : it->second;
}

// An array that cannot be shared whole gives an uninitialized handle, so the caller has to deal
// with it. Other values outside the tables come back as shallow copies.
QPDFObjectHandle SharedScalars::sharedCopy(QPDFObjectHandle scalar)
{
    if (scalar.isArray()) {
        std::vector<QPDFObjectHandle> items = scalar.getArrayAsVector();
        if (!sharesWhole(items))
            return {};
        std::string form = scalar.unparse();
        auto found = arrays_.find(form);
        if (found != arrays_.end())
            return found->second;
        for (auto& item : items)
            item = sharedCopy(item);
        QPDFObjectHandle copy = QPDFObjectHandle::newArray(items);
        arrays_.emplace(std::move(form), copy);
        return copy;
    }
    QPDFObjectHandle single = sharedValue(scalar, true);
    return single.isInitialized() ? single : scalar.shallowCopy();
}

void SharedScalars::share(QPDFObjectHandle root)
{
    pending_.push_back(root);
    while (!pending_.empty()) {
        QPDFObjectHandle object = pending_.back();
        pending_.pop_back();
        // Tested when taken off the list, as an object can be queued several times before its
        // first walk.
        if (object.isIndirect() && !walked_.insert(objectKey(object.getObjGen())).second)
            continue;
        walk(object, 0);
    }
}

void SharedScalars::walk(QPDFObjectHandle object, int depth)
{
    if (depth > kMaxDepth)
        return;
    if (object.isStream()) {
        walk(object.getDict(), depth + 1);
        return;
    }
    // What goes in the item's place: its shared object, or the item itself.
    const auto replacement = [&](QPDFObjectHandle item) -> QPDFObjectHandle {
        if (item.isIndirect()) {
            if (!walked_.count(objectKey(item.getObjGen())))
                pending_.push_back(item);
            return item;
        }
        if (item.isArray() && sharesWhole(item))
            return sharedArray(item);
        // Containers not shared themselves still get their items shared, in place.
        if (item.isArray() || item.isDictionary()) {
            walk(item, depth + 1);
            return item;
        }
        return shared(item);
    };
    // Read as a whole: qpdf's item-wise access looks each key or index up again.
    if (object.isArray()) {
        const std::vector<QPDFObjectHandle> items = object.getArrayAsVector();
        for (size_t i = 0; i < items.size(); ++i) {
            const QPDFObjectHandle& item = items[i];
            QPDFObjectHandle single = replacement(item);
            // The first object of a value is its own replacement, so nothing is written back for
            // it.
            if (single.getObjectPtr() != item.getObjectPtr())
                object.setArrayItem(static_cast<int>(i), single);
        }
    } else if (object.isDictionary()) {
        for (auto& [name, item] : object.getDictAsMap()) {
            // /Parent leads back up: from one page it would draw in the page tree and the other
            // pages.
            if (name == "/Parent")
                continue;
            QPDFObjectHandle single = replacement(item);
            if (single.getObjectPtr() != item.getObjectPtr())
                object.replaceKey(name, single);
        }
    }
}
