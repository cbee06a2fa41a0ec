// Runs one job the way a silent command line would, for timing by bench-jobs.sh.
//
//   bench_jobs_driver merge [--engine E] [--password PW] OUTPUT SOURCE...
//   bench_jobs_driver split [--engine E] [--password PW] SOURCE DESTFOLDER PAGES_PER_FILE
//
// E is the engine text ("pdfium", the default, or "pdfsharp"). Every output gets
// the stamp and dates, and the password when one is given. Exit 1 on an error.

#include "base/EngineError.h"
#include "engines/OutputProtection.h"
#include "engines/TPdf.h"
#include "jobs/Jobs.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

namespace {

class QuietHost : public JobHost, public Prompts {
public:
    Prompts& prompts() override { return *this; }
    QString translate(const QString& key) override { return key; }
    void showMessage(const QString& text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    QString askPassword(const QString&, const QString&) override { return {}; }
};

SourceFile sourceFile(const QString& path)
{
    const QFileInfo info(path);
    SourceFile file;
    file.fileName = info.fileName();
    file.folder = info.absolutePath() + QLatin1Char('/');
    return file;
}

int usage()
{
    std::fprintf(stderr, "usage: bench_jobs_driver merge|split [--engine E] [--password PW] ...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString job = args.takeFirst();
    QString engine = QStringLiteral("pdfium");
    ProtectionSettings protection;
    protection.stampText = defaultStampText(QStringLiteral("Folioweave"));
    while (args.size() >= 2 && args.first().startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        const QString value = args.takeFirst();
        if (option == QLatin1String("--engine"))
            engine = value;
        else if (option == QLatin1String("--password"))
            protection.outputPdfPassword = value;
        else
            return usage();
    }

    PdfEngines engines;
    QuietHost host;
    try {
        if (job == QLatin1String("merge") && args.size() >= 3) {
            MergeInput input;
            input.outputPath = QFileInfo(args.takeFirst()).absoluteFilePath();
            for (const QString& path : args)
                input.files << sourceFile(path);
            input.engine = engine;
            input.silent = true;
            input.protection = protection;
            return runMerge(input, engines, host) ? 0 : 1;
        }
        if (job == QLatin1String("split") && args.size() == 3) {
            SplitInput input;
            input.source = sourceFile(args[0]);
            input.destinationFolder = QFileInfo(args[1]).absoluteFilePath() + QLatin1Char('/');
            input.baseFilename = QFileInfo(args[0]).completeBaseName() + QLatin1Char('_');
            input.rule = 1;
            input.method1Size = args[2];
            input.engine = engine;
            input.silent = true;
            input.protection = protection;
            return runSplit(input, engines, host) ? 0 : 1;
        }
    } catch (const FolioweaveError& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    return usage();
}
