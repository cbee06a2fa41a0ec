// Finishes a PDF file in place the way every output is finished: stamp, dates and
// the watermark picture on every page (and the password when one is given).
//
// usage: bench_finishing_watermark FILE.pdf PICTURE [X Y [PASSWORD]]

#include "base/EngineError.h"
#include "engines/pdf/OutputProtection.h"
#include "engines/facades/OutputFileProtection.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);  // image format plugins are found through it
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s FILE.pdf PICTURE [X Y [PASSWORD]]\n", argv[0]);
        return 2;
    }
    ProtectionSettings settings;
    settings.stampText = defaultStampText(QStringLiteral("Folioweave"));
    settings.watermarkPath = args[2];
    settings.watermarkX = args.value(3, QStringLiteral("0"));
    settings.watermarkY = args.value(4, QStringLiteral("0"));
    settings.outputPdfPassword = args.value(5);
    try {
        protectOutputFile(args[1], settings);
    } catch (const FolioweaveError& e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(e.className()), e.what());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
