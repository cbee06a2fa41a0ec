#pragma once

// Copies objects of one source document into a destination: the objects a page
// (or any object) refers to, each once per destination, as qpdf's
// copyForeignObject copies them. qpdf walks everything twice (reserving, then
// replacing) after ForeignCopyDepth has walked it once, and SharedScalars walks
// the copy once more; here the depth check's walk is the only one over the
// source, and the copies are built with their numbers and names shared as they
// are made. A 1000-page merge spent a quarter of its time in those walks.
//
// A stream's data is read from the source file as stored when the output is
// written (StoredDataProvider), where qpdf verified its range when it parsed it.
// Any other stream is copied by copyForeignObject with only /Length, /Filter and
// /DecodeParms in its dictionary: qpdf's copy reads the data as stored when
// written, without the source document, and copies none of what the rest of the
// dictionary refers to. The rest is copied here, so that an object reached both
// from a stream's dictionary and from elsewhere is copied once.
//
// What stays with qpdf's copy (see PageImporter): sources with a form, whose
// fields qpdf copies later through its own record of what it copied, sources
// with optional content, whose groups are copied the same way, and encrypted
// sources.

#include <qpdf/QPDFObjectHandle.hh>

#include <QString>

#include <memory>

#include <unordered_map>
#include <vector>

class QPDF;
class SharedScalars;
class StoredDataProvider;

class ForeignObjectCopy {
public:
    // `storedPath`: the source's file, when it is unencrypted; null otherwise.
    ForeignObjectCopy(QPDF& destination, SharedScalars& scalars, std::shared_ptr<const QString> storedPath);

    struct CopiedStream {
        QPDFObjectHandle source;
        QPDFObjectHandle copy;
    };

    // The copy of `object`, an indirect object of the source; `walked` is what
    // ForeignCopyDepth::check walked anew for it, in its order (the objects copied
    // before are not walked again and keep their copies). Page tree nodes and
    // pages other than `object` not copied before become null, as in qpdf's copy.
    // `streams` receives the streams copied anew. With `rangesVerified` (the source
    // gave no warning, so every stream read so far had the range its /Length says)
    // the data of the streams is read from the file by this class's provider.
    QPDFObjectHandle copy(QPDFObjectHandle object, const std::vector<QPDFObjectHandle>& walked,
                          std::vector<CopiedStream>* streams, bool rangesVerified);

private:
    QPDFObjectHandle reference(QPDFObjectHandle indirect);
    QPDFObjectHandle copyValue(QPDFObjectHandle value, int depth);
    QPDFObjectHandle copyContainer(QPDFObjectHandle container, int depth);
    QPDFObjectHandle streamWithData(QPDFObjectHandle stream);
    QPDFObjectHandle streamFromFile(QPDFObjectHandle stream);  // uninitialised when its range is unknown

    QPDF& destination_;
    SharedScalars& scalars_;
    std::shared_ptr<StoredDataProvider> stored_;                       // null for an encrypted source
    std::unordered_map<unsigned long long, QPDFObjectHandle> copies_;  // by object and generation in the source
};
