#pragma once

// Streams of an output that were copied from a source file with their data as the
// file stores it, and where in the file that data lies: the direct writer copies
// it from file to file in large pieces instead of reading it through qpdf (see
// DirectPdfWriter). The range is the one qpdf parsed; the writer checks it against
// the file once more before it trusts it.
//
// Code that replaces the data of a stream copied into an output removes the
// stream here first.

#include <QString>

#include <qpdf/QPDFObjGen.hh>
#include <qpdf/Types.h>

#include <memory>
#include <unordered_map>

struct StoredStreamRange {
    std::shared_ptr<const QString> path;  // the source file, shared by its streams
    qpdf_offset_t offset = 0;             // of the first byte of the data
    qpdf_offset_t length = 0;             // the /Length of the stream's dictionary
};

class StoredStreamRanges {
public:
    void add(QPDFObjGen stream, StoredStreamRange range) { ranges_[key(stream)] = std::move(range); }
    void remove(QPDFObjGen stream) { ranges_.erase(key(stream)); }
    const StoredStreamRange* find(QPDFObjGen stream) const
    {
        auto it = ranges_.find(key(stream));
        return it == ranges_.end() ? nullptr : &it->second;
    }
    bool empty() const { return ranges_.empty(); }

private:
    static unsigned long long key(QPDFObjGen og)
    {
        return (static_cast<unsigned long long>(static_cast<unsigned int>(og.getObj())) << 32)
               | static_cast<unsigned int>(og.getGen());
    }

    std::unordered_map<unsigned long long, StoredStreamRange> ranges_;
};
