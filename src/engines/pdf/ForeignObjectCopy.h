#pragma once

// Copies objects of one source document into a destination: the objects a page
// (or any object) refers to, each once per destination, as qpdf's
// copyForeignObject copies them. qpdf walks everything twice (reserving, then
// replacing) after ForeignCopyDepth has walked it once, and SharedScalars walks
// the copy once more; here the depth check's walk is the only one over the
// source, and the copies are built with their numbers and names shared as they
// are made. A 1000-page merge spent a quarter of its time in those walks.
//
// Stream data is still qpdf's: each stream is copied by copyForeignObject with
// only /Length, /Filter and /DecodeParms in its dictionary, so qpdf's copy reads
// the data as stored (decrypted) from the source file when written, without the
// source document, and copies none of what the rest of the dictionary refers to.
// The rest is copied here, so that an object reached both from a stream's
// dictionary and from elsewhere is copied once.
//
// What stays with qpdf's copy (see PageImporter): sources with a form, whose
// fields qpdf copies later through its own record of what it copied, sources
// with optional content, whose groups are copied the same way, and encrypted
// sources.

#include <qpdf/QPDFObjectHandle.hh>

#include <unordered_map>
#include <vector>

class QPDF;
class SharedScalars;

class ForeignObjectCopy {
public:
    ForeignObjectCopy(QPDF& destination, SharedScalars& scalars);

    struct CopiedStream {
        QPDFObjectHandle source;
        QPDFObjectHandle copy;
    };

    // The copy of `object`, an indirect object of the source; `walked` is what
    // ForeignCopyDepth::check walked anew for it, in its order (the objects copied
    // before are not walked again and keep their copies). Page tree nodes and
    // pages other than `object` not copied before become null, as in qpdf's copy.
    // `streams` receives the streams copied anew.
    QPDFObjectHandle copy(QPDFObjectHandle object, const std::vector<QPDFObjectHandle>& walked,
                          std::vector<CopiedStream>* streams);

private:
    QPDFObjectHandle reference(QPDFObjectHandle indirect);
    QPDFObjectHandle copyValue(QPDFObjectHandle value, int depth);
    QPDFObjectHandle copyContainer(QPDFObjectHandle container, int depth);
    QPDFObjectHandle streamWithData(QPDFObjectHandle stream);

    QPDF& destination_;
    SharedScalars& scalars_;
    std::unordered_map<unsigned long long, QPDFObjectHandle> copies_;  // by object and generation in the source
};
