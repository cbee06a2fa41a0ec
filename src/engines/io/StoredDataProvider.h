#pragma once

// Gives the data of streams copied from an unencrypted source file as the file
// stores it, read from the file when the output is written: the source document
// need not stay open, and a copied stream costs an entry here instead of qpdf's
// record of a foreign stream. Only for ranges qpdf verified when it parsed them
// (the /Length led to "endstream" and no warning was given), so the bytes read
// are those qpdf's own copy would read.

#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/Types.h>

#include <QString>

#include <memory>
#include <unordered_map>

class StoredDataProvider final : public QPDFObjectHandle::StreamDataProvider {
public:
    explicit StoredDataProvider(std::shared_ptr<const QString> path);
    ~StoredDataProvider() override;
    StoredDataProvider(const StoredDataProvider&) = delete;
    StoredDataProvider& operator=(const StoredDataProvider&) = delete;

    // `stream` (of the destination) has the `length` bytes at `offset` of the file.
    void add(QPDFObjGen stream, qpdf_offset_t offset, qpdf_offset_t length);
    // Throws std::runtime_error when the file cannot be read in full (the message
    // as the direct writer's for the same).
    void provideStreamData(QPDFObjGen const& og, Pipeline* pipeline) override;

private:
    struct Range {
        qpdf_offset_t offset;
        qpdf_offset_t length;
    };
    std::shared_ptr<const QString> path_;
    std::unordered_map<unsigned long long, Range> ranges_;
};
