// Runs one merge in a process that links the core only, and tells whether Qt Gui
// was mapped into the process before and after the job: a job without a watermark
// must never load it, one with a watermark loads it through the picture reader.
//
//   picture_probe OUTPUT PICTURE|- FILE...
//
// PICTURE "-" sets no watermark; otherwise the picture is drawn at 10, 10. Prints
// "gui-before=0|1", "result=ok" or "result=error: <text>", then "gui-after=0|1".

#include "base/EngineError.h"
#include "engines/facades/TPdf.h"
#include "jobs/Jobs.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

// Whether libQt6Gui is mapped into this process.
bool qtGuiMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return true;  // cannot tell: counts as mapped, so the test fails
    return maps.readAll().contains("libQt6Gui");
}

void print(const char* key, const QString& value)
{
    std::printf("%s=%s\n", key, value.toUtf8().constData());
    std::fflush(stdout);
}

class ProbeHost : public JobHost, public Prompts {
public:
    Prompts& prompts() override { return *this; }
    QString translate(const QString& key) override { return key; }
    void showMessage(const QString& text) override { print("message", text); }
    QString askPassword(const QString&, const QString&) override { return QString(); }
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: picture_probe OUTPUT PICTURE|- FILE...\n");
        return 64;
    }
    print("gui-before", qtGuiMapped() ? QStringLiteral("1") : QStringLiteral("0"));

    MergeInput input;
    input.outputPath = args[0];
    for (const QString& file : args.mid(2)) {
        const QFileInfo info(file);
        input.files << SourceFile{info.fileName(), info.absolutePath() + QLatin1Char('/'), QString()};
    }
    input.engine = QStringLiteral("pdfium");
    input.silent = true;
    input.protection.stampText = QStringLiteral("Folioweave (probe)");
    if (args[1] != QLatin1String("-")) {
        input.protection.watermarkPath = args[1];
        input.protection.watermarkX = QStringLiteral("10");
        input.protection.watermarkY = QStringLiteral("10");
    }
    PdfEngines engines;
    ProbeHost host;
    try {
        runMerge(input, engines, host);
        print("result", QStringLiteral("ok"));
    } catch (const FolioweaveError& error) {
        print("result", QStringLiteral("error: ") + error.message());
    }
    print("gui-after", qtGuiMapped() ? QStringLiteral("1") : QStringLiteral("0"));
    return 0;
}
