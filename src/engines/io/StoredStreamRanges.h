#pragma once

// Streams of an output that were copied from a source file with their data as the
// file stores it, and where in the file that data lies: the direct writer copies
// it from file to file in large pieces instead of reading it through qpdf (see
// DirectPdfWriter). The range is the one qpdf parsed; the writer checks it against
// the file once more before it trusts it.
//
// Code that replaces the data of a stream copied into an output removes the
// stream here first.

#include "engines/io/ObjectKey.h"

#include <QString>

#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/Types.h>

#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

struct StoredStreamRange {
    std::shared_ptr<const QString> path;  // the source file, shared by its streams
    qpdf_offset_t offset = 0;             // of the first byte of the data
    qpdf_offset_t length = 0;             // the /Length of the stream's dictionary
};

class StoredStreamRanges {
public:
    void add(QPDFObjGen stream, StoredStreamRange range) { ranges_[objectKey(stream)] = std::move(range); }
    void remove(QPDFObjGen stream) { ranges_.erase(objectKey(stream)); }
    const StoredStreamRange* find(QPDFObjGen stream) const
    {
        auto it = ranges_.find(objectKey(stream));
        return it == ranges_.end() ? nullptr : &it->second;
    }
    bool empty() const { return ranges_.empty(); }

private:
    std::unordered_map<unsigned long long, StoredStreamRange> ranges_;
};

// Where qpdf found the data of `stream` (of a document read from a file) when it
// parsed it: its offset and /Length. Nothing when its data was replaced since or
// its /Length is no number.
inline std::optional<std::pair<qpdf_offset_t, qpdf_offset_t>> parsedDataRange(QPDFObjectHandle stream)
{
    if (stream.isDataModified())
        return std::nullopt;
    const qpdf_offset_t offset = stream.getParsedOffset();  // of a stream: where its data begins
    QPDFObjectHandle length = stream.getDict().getKey("/Length");
    if (offset <= 0 || !length.isInteger() || length.getIntValue() < 0)
        return std::nullopt;
    return std::make_pair(offset, qpdf_offset_t(length.getIntValue()));
}
