#include "engines/pdf/ForeignObjectCopy.h"

#include "engines/io/ObjectKey.h"

#include "engines/io/StoredDataProvider.h"
#include "engines/io/StoredStreamRanges.h"
#include "engines/pdf/SharedScalars.h"

#include <qpdf/QPDF.hh>

#include <stdexcept>
#include <string>
#include <utility>

namespace {

// Direct objects read by qpdf nest far less deep; the writer refuses deeper ones too.
constexpr int kMaxDirectDepth = 512;

// What qpdf's stream copy needs of a dictionary to read the data as stored.
bool describesData(const std::string& name)
{
    return name == "/Length" || name == "/Filter" || name == "/DecodeParms";
}

}  // namespace

ForeignObjectCopy::ForeignObjectCopy(QPDF& destination, SharedScalars& scalars, std::shared_ptr<const QString> storedPath)
    : destination_(destination)
    , scalars_(scalars)
{
    if (storedPath)
        stored_ = std::make_shared<StoredDataProvider>(std::move(storedPath));
}

QPDFObjectHandle ForeignObjectCopy::copy(QPDFObjectHandle object, const std::vector<QPDFObjectHandle>& walked,
                                         std::vector<CopiedStream>* streams, bool rangesVerified)
{
    // Every object walked has its object in the destination before any is filled
    // in, so that references between them (loops too) have their target.
    std::vector<QPDFObjectHandle> targets;
    std::vector<bool> fromFile;
    targets.reserve(walked.size());
    fromFile.reserve(walked.size());
    for (const QPDFObjectHandle& constSource : walked) {
        QPDFObjectHandle source = constSource;
        QPDFObjectHandle target;
        if (source.isStream() && rangesVerified && stored_)
            target = streamFromFile(source);
        fromFile.push_back(target.isInitialized());
        if (!target.isInitialized())
            target = source.isStream() ? streamWithData(source) : destination_.makeIndirectObject(QPDFObjectHandle::newNull());
        copies_[objectKey(source.getObjGen())] = target;
        targets.push_back(target);
    }
    // Arrays and dictionaries first: a stream's dictionary is filled key by key, and
    // qpdf drops a key whose value is still the null that holds an object's place.
    for (size_t i = 0; i < walked.size(); ++i) {
        QPDFObjectHandle source = walked[i];
        if (!source.isStream())
            destination_.replaceObject(targets[i].getObjGen(), copyContainer(source, 0));
    }
    for (size_t i = 0; i < walked.size(); ++i) {
        QPDFObjectHandle source = walked[i];
        if (!source.isStream())
            continue;
        QPDFObjectHandle& target = targets[i];
        QPDFObjectHandle dictionary = target.getDict();
        for (auto& [name, value] : source.getDict().getDictAsMap()) {
            if (name == "/Length" || (!fromFile[i] && describesData(name)))
                continue;
            dictionary.replaceKey(name, copyValue(value, 1));  // a null removes the key
        }
        // As qpdf's copy: the data as stored, its filters named, no /Length.
        if (fromFile[i])
            target.replaceStreamData(stored_, dictionary.getKey("/Filter"), dictionary.getKey("/DecodeParms"));
        if (streams)
            streams->push_back({source, target});
    }
    return reference(object);
}

QPDFObjectHandle ForeignObjectCopy::reference(QPDFObjectHandle indirect)
{
    const unsigned long long id = objectKey(indirect.getObjGen());
    auto found = copies_.find(id);
    if (found != copies_.end())
        return found->second;
    QPDFObjectHandle copy;
    switch (indirect.getTypeCode()) {
    case ::ot_dictionary:  // a page tree node (the copy gets a tree of its own), a page not copied (yet)
    case ::ot_array:
    case ::ot_stream:
    case ::ot_reserved:
    case ::ot_uninitialized:
    case ::ot_destroyed: return QPDFObjectHandle::newNull();  // not walked: null, as in qpdf's copy
    case ::ot_null: copy = destination_.makeIndirectObject(QPDFObjectHandle::newNull()); break;
    default: copy = destination_.makeIndirectObject(indirect.shallowCopy()); break;  // a number, name or string
    }
    copies_.emplace(id, copy);
    return copy;
}

QPDFObjectHandle ForeignObjectCopy::copyValue(QPDFObjectHandle value, int depth)
{
    if (value.isIndirect())
        return reference(value);
    switch (value.getTypeCode()) {
    case ::ot_array:
    case ::ot_dictionary: return copyContainer(value, depth);
    case ::ot_null: return QPDFObjectHandle::newNull();
    default: return scalars_.sharedCopy(value);
    }
}

QPDFObjectHandle ForeignObjectCopy::copyContainer(QPDFObjectHandle container, int depth)
{
    if (depth > kMaxDirectDepth)
        throw std::runtime_error("its objects are nested more than " + std::to_string(kMaxDirectDepth) + " levels deep");
    if (container.isArray()) {
        if (!container.isIndirect()) {
            QPDFObjectHandle shared = scalars_.sharedCopy(container);
            if (shared.isInitialized())
                return shared;
        }
        std::vector<QPDFObjectHandle> items = container.getArrayAsVector();
        for (auto& item : items)
            item = copyValue(item, depth + 1);
        return QPDFObjectHandle::newArray(items);
    }
    std::map<std::string, QPDFObjectHandle> items = container.getDictAsMap();
    for (auto it = items.begin(); it != items.end();) {
        it->second = copyValue(it->second, depth + 1);
        if (it->second.isNull() && !it->second.isIndirect())
            it = items.erase(it);  // as qpdf's replaceKey: a null value is no key
        else
            ++it;
    }
    return QPDFObjectHandle::newDictionary(items);
}

QPDFObjectHandle ForeignObjectCopy::streamFromFile(QPDFObjectHandle stream)
{
    const auto range = parsedDataRange(stream);
    if (!range)
        return {};
    QPDFObjectHandle copy = destination_.newStream();
    stored_->add(copy.getObjGen(), range->first, range->second);
    return copy;
}

QPDFObjectHandle ForeignObjectCopy::streamWithData(QPDFObjectHandle stream)
{
    QPDFObjectHandle dictionary = stream.getDict();
    std::vector<std::pair<std::string, QPDFObjectHandle>> aside;
    for (auto& [name, value] : dictionary.getDictAsMap())
        if (!describesData(name))
            aside.emplace_back(name, value);
    for (const auto& entry : aside)
        dictionary.removeKey(entry.first);
    const auto putBack = [&] {
        for (const auto& [name, value] : aside)
            dictionary.replaceKey(name, value);
    };
    QPDFObjectHandle copy;
    try {
        copy = destination_.copyForeignObject(stream);
    } catch (...) {
        putBack();
        throw;
    }
    putBack();
    return copy;
}
