// Copies every page of one file into a new document, one page per call as the
// jobs do, and saves it: the page engines' own cost, without finishing.
//
//   bench_engine_copy INPUT OUTPUT [pdfium|pdfsharp]
// "pdfium" (default) goes through TPdf, "pdfsharp" through the document server.

#include "base/EngineError.h"
#include "engines/facades/PdfServer.h"
#include "engines/facades/TPdf.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s INPUT OUTPUT [pdfium|pdfsharp]\n", argv[0]);
        return 2;
    }
    const QString input = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);
    const bool server = argc > 3 && QByteArray(argv[3]) == "pdfsharp";
    try {
        if (server) {
            auto source = CoPdfReaderClass::Create()->Open(input, pdfImport);
            auto target = CoPdfDocument::Create();
            for (int i = 0; i < source->PageCount(); ++i)
                target->AddPage(source->Pages().Item(i));
            target->Save(output);
        } else {
            TPdf source(QStringLiteral("Pdf"));
            TPdf target(QStringLiteral("PdfNew"));
            source.setFileName(input);
            source.setActive(true);
            target.CreateDocument();
            for (int p = 1; p <= source.PageCount(); ++p)
                target.ImportPages(source, QString::number(p), target.PageCount() + 1);
            target.SaveAs(output);
        }
    } catch (const FolioweaveError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
