// Runs one job the way a silent command line would, for timing by bench-jobs.sh.
//
//   bench_jobs_driver merge [--engine E] [--password PW] [--list yes] OUTPUT SOURCE...
//   bench_jobs_driver split [--engine E] [--password PW] SOURCE DESTFOLDER PAGES_PER_FILE
//   bench_jobs_driver mix [--engine E] [--password PW] SOURCE_A SOURCE_B DESTFOLDER
//     (the mix with its default rules: groups of 3 pages of each source, from page 1)
//
// E is the engine text ("pdfium", the default, or "pdfsharp"). Every output gets
// the stamp and dates, and the password when one is given. With --list yes the
// merge first opens and counts every source as the window's file list does when
// the files are added. Exit 1 on an error.

#include "base/EngineError.h"
#include "engines/pdf/OutputProtection.h"
#include "engines/facades/TPdf.h"
#include "engines/facades/PdfServer.h"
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

// Opens each file and reads its page count, as the file list does when files are added.
void listSources(const QList<SourceFile>& files, const QString& engine, PdfEngines& engines)
{
    for (const SourceFile& file : files) {
        if (engine == QLatin1String("pdfium")) {
            engines.Pdf.setFileName(file.fullPath());
            engines.Pdf.setActive(true);
            (void)engines.Pdf.PageCount();
            engines.Pdf.setActive(false);
        } else {
            (void)CoPdfReaderClass::Create()->Open(file.fullPath(), pdfImport)->PageCount();
        }
    }
}

int usage()
{
    std::fprintf(stderr, "usage: bench_jobs_driver merge|split|mix [--engine E] [--password PW] ...\n");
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
    bool listFirst = false;
    ProtectionSettings protection;
    protection.stampText = defaultStampText(QStringLiteral("Folioweave"));
    while (args.size() >= 2 && args.first().startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        const QString value = args.takeFirst();
        if (option == QLatin1String("--engine"))
            engine = value;
        else if (option == QLatin1String("--list"))
            listFirst = value == QLatin1String("yes");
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
            if (listFirst)
                listSources(input.files, engine, engines);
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
        if (job == QLatin1String("mix") && args.size() == 3) {
            MixInput input;
            input.documentA = sourceFile(args[0]);
            input.documentB = sourceFile(args[1]);
            input.destinationFolder = QFileInfo(args[2]).absoluteFilePath() + QLatin1Char('/');
            input.engine = engine;
            input.silent = true;
            input.protection = protection;
            return runMix(input, engines, host) ? 0 : 1;
        }
    } catch (const FolioweaveError& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    return usage();
}
