// libFuzzer harness over the path untrusted bytes take: open (with and without a
// password), page count, page import into a new document, finishing with stamp,
// password and watermark, save. Both engines. Any FolioweaveError is a clean
// refusal; anything else (a crash, a sanitizer report, an uncaught exception) is a bug.

#include "base/EngineError.h"
#include "engines/pdf/OutputProtection.h"
#include "engines/facades/PdfServer.h"
#include "engines/facades/TPdf.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

// Members are initialised in declaration order, so dir must stay first: the three paths are built
// from it. The directory and its files are removed when the object is destroyed.
struct Workspace {
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/fuzz-folioweave-XXXXXX")};
    QString input = dir.filePath(QStringLiteral("input.pdf"));
    QString output = dir.filePath(QStringLiteral("output.pdf"));
    QString watermark = dir.filePath(QStringLiteral("wm.png"));

    Workspace()
    {
        QImage image(8, 8, QImage::Format_ARGB32);
        // Alpha 128 of 255 makes the picture half transparent, so stamping it also has to deal
        // with an alpha channel.
        image.fill(qRgba(200, 30, 30, 128));
        image.save(watermark);
    }
};

// Builds the application object and the workspace once, on the first input that needs them, and
// reuses them for the rest of the process. argc and argv are static because QCoreApplication keeps
// referring to them for its whole life.
Workspace& workspace()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Workspace w;
    return w;
}

// Bit 1 of flags sets the output password and bit 2 the watermark; the stamp text is set
// regardless. With flags 6 both are set, with 0 neither.
ProtectionSettings protection(uint8_t flags, const Workspace& w)
{
    ProtectionSettings settings;
    settings.stampText = QStringLiteral("Folioweave (fuzz)");
    if (flags & 2)
        settings.outputPdfPassword = QStringLiteral("out");
    if (flags & 4) {
        settings.watermarkPath = w.watermark;
        settings.watermarkX = QStringLiteral("10");
        settings.watermarkY = QStringLiteral("20");
    }
    return settings;
}

void throughTPdf(const Workspace& w, uint8_t flags)
{
    PdfEngines engines;
    try {
        engines.Pdf.setFileName(w.input);
        if (flags & 1)
            engines.Pdf.setPassword(QStringLiteral("user"));
        // The file name and password have to be in place before this call opens the document.
        engines.Pdf.setActive(true);
        const int pages = engines.Pdf.PageCount();
        engines.PdfNew.CreateDocument();
        engines.PdfNew.ImportPreferences(engines.Pdf);
        // At most four pages are copied, which keeps a single input quick. Page numbers start at 1
        // here, and the position PageCount() + 1 appends.
        for (int p = 1; p <= std::min(pages, 4); ++p)
            engines.PdfNew.ImportPages(engines.Pdf, QString::number(p), engines.PdfNew.PageCount() + 1);
        engines.PdfNew.AddSourceOutline(engines.Pdf, QStringLiteral("input"));
        OutputFinishing finishing(protection(flags, w));
        engines.PdfNew.SaveAs(w.output, saNone, pvUnknown, &finishing);
    } catch (const FolioweaveError&) {}
    // Stands after the catch so that the engines are closed after a refusal too.
    engines.closeAll();
}

void throughServer(const Workspace& w, uint8_t flags)
{
    try {
        auto reader = CoPdfReaderClass::Create();
        auto source = (flags & 1) ? reader->Open(w.input, QStringLiteral("user"), pdfImport) : reader->Open(w.input, pdfImport);
        auto output = CoPdfDocument::Create();
        const int pages = source->PageCount();
        // Same cap of four pages, but Item() counts from 0.
        for (int i = 0; i < std::min(pages, 4); ++i)
            output->AddPage(source->Pages().Item(i));
        output->AddSourceOutline(*source, QStringLiteral("input"));
        OutputFinishing finishing(protection(flags, w));
        output->Save(w.output, &finishing);
    } catch (const FolioweaveError&) {}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte holds the flags, so an empty input has nothing to select a path with; the
    // upper limit is 1 MiB including that byte.
    if (size < 1 || size > 1 << 20)
        return 0;
    Workspace& w = workspace();
    const uint8_t flags = data[0];
    {
        // The inner scope closes the file, flushing its buffer, before an engine opens it by name.
        QFile input(w.input);
        if (!input.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        input.write(reinterpret_cast<const char*>(data + 1), static_cast<qint64>(size - 1));
    }
    // Bit 3 picks the engine. Flags 13 (8 + 4 + 1) goes through the server, opens with a password
    // and adds the watermark, without an output password.
    if (flags & 8)
        throughServer(w, flags);
    else
        throughTPdf(w, flags);
    return 0;
}
