#include "engines/AtomicPdfWriter.h"

#include "engines/EngineError.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <qpdf/Pl_Function.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

void writePdfAtomically(QPDF& doc, const QString& path, const std::function<void(QPDFWriter&)>& configure)
{
    if (QFileInfo(path).isDir())
        throw EFileError(QStringLiteral("Cannot create file \"%1\". Is a directory").arg(QDir::toNativeSeparators(path)));
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw EFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(QDir::toNativeSeparators(path), file.errorString()));

    // The writer hands over many small pieces: they are gathered into large writes.
    bool writeFailed = false;
    std::string pending;
    constexpr size_t kChunk = 1 << 20;
    pending.reserve(kChunk);
    auto flush = [&] {
        if (!writeFailed && !pending.empty() &&
            file.write(pending.data(), static_cast<qint64>(pending.size())) != static_cast<qint64>(pending.size()))
            writeFailed = true;
        pending.clear();
    };
    Pl_Function sink("save file", nullptr, [&](unsigned char const* data, size_t length) {
        if (writeFailed)
            return;
        pending.append(reinterpret_cast<const char*>(data), length);
        if (pending.size() >= kChunk)
            flush();
    });
    try {
        QPDFWriter writer(doc);
        writer.setOutputPipeline(&sink);
        // Compressed streams and images pass through unchanged, without a decode and a
        // new compression; qpdf only compresses data stored uncompressed or as text
        // (hex, ASCII85). `configure` may change it.
        writer.setDecodeLevel(qpdf_dl_none);
        if (configure)
            configure(writer);
        writer.write();
        flush();
    } catch (...) {
        file.cancelWriting();
        throw;
    }
    if (writeFailed || !file.commit()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(QDir::toNativeSeparators(path), reason));
    }
}
