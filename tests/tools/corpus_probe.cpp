// Runs one PDF file through what a user does with it: inspection (with the
// password when one is given), a merge with a small fixture and a split, with
// the engine named on the command line. Prints one "key=value" line per result,
// so that a test can run it in a process of its own and kill it when it hangs.
//
//   corpus_probe FILE PASSWORD ENGINE OUTDIR FIXTURE

#include "base/EngineError.h"
#include "engines/facades/TPdf.h"
#include "engines/pdf/PdfSourceFile.h"
#include "jobs/Jobs.h"
#include "shell/ShellModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

class ProbePrompts : public Prompts {
public:
    explicit ProbePrompts(QString password)
        : password_(std::move(password))
    {}
    void showMessage(const QString& text) override { print("message", text); }
    QString askPassword(const QString&, const QString&) override
    {
        print("question", QStringLiteral("password"));
        return std::exchange(password_, QString());
    }
    static void print(const char* key, const QString& value)
    {
        QString oneLine = value;
        oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
        std::printf("%s=%s\n", key, oneLine.toUtf8().constData());
        std::fflush(stdout);
    }

private:
    QString password_;
};

class ProbeHost : public JobHost {
public:
    explicit ProbeHost(Prompts& prompts)
        : prompts_(prompts)
    {}
    Prompts& prompts() override { return prompts_; }
    QString translate(const QString& key) override { return key; }

private:
    Prompts& prompts_;
};

template <typename Job>
void runJob(const char* name, Job job)
{
    try {
        job();
        ProbePrompts::print(name, QStringLiteral("ok"));
    } catch (const FolioweaveError& error) {
        ProbePrompts::print(name, QStringLiteral("error: ") + error.message());
    } catch (const std::exception& error) {
        ProbePrompts::print(name, QStringLiteral("error: ") + QString::fromUtf8(error.what()));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // As in the test programs: FOLIOWEAVE_TEST_PAGES_PER_READING=N reads documents of
    // more than N pages on demand.
    PdfSourceFile::setPagesPerReading(qEnvironmentVariableIntValue("FOLIOWEAVE_TEST_PAGES_PER_READING"));
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        std::fprintf(stderr, "usage: corpus_probe FILE PASSWORD ENGINE OUTDIR FIXTURE\n");
        return 64;
    }
    const QString file = args[1];
    const QString engine = args[3];
    const QString outDir = QDir(args[4]).absolutePath() + QLatin1Char('/');
    const QString fixture = args[5];

    PdfEngines engines;
    ProbePrompts prompts(args[2]);
    ProbeHost host(prompts);
    ShellModel model(engines, prompts, [](const QString& key) { return key; });
    model.engineText = engine;

    QString password;
    qint32 pages = -1;
    model.getPageCount(file, password, pages);
    ProbePrompts::print("pages", QString::number(pages));
    if (pages < 0)
        return 0;

    const QFileInfo info(file);
    SourceFile source{info.fileName(), info.absolutePath() + QLatin1Char('/'), password};
    const QFileInfo fixtureInfo(fixture);
    SourceFile small{fixtureInfo.fileName(), fixtureInfo.absolutePath() + QLatin1Char('/'), QString()};

    runJob("merge", [&] {
        MergeInput merge;
        merge.files = {small, source};
        merge.outputPath = outDir + QStringLiteral("merged.pdf");
        merge.engine = engine;
        merge.silent = true;
        merge.protection.stampText = QStringLiteral("Folioweave (probe)");
        runMerge(merge, engines, host);
    });
    runJob("split", [&] {
        SplitInput split;
        split.source = source;
        split.rule = 1;
        split.method1Size = QStringLiteral("25");
        split.baseFilename = QStringLiteral("part_");
        split.destinationFolder = outDir;
        split.engine = engine;
        split.silent = true;
        split.protection.stampText = QStringLiteral("Folioweave (probe)");
        runSplit(split, engines, host);
    });
    return 0;
}
