// Runs one inspection, merge or split under resource ceilings, so that a test can
// give Folioweave hostile files and failing disks and see a crash, a runaway
// allocation or a hang as a failed test rather than a dead or stuck test program.
//
//   job_probe [CEILINGS] [OPTIONS] inspect ENGINE FILE
//   job_probe [CEILINGS] [OPTIONS] merge ENGINE OUTPUT FILE...
//   job_probe [CEILINGS] [OPTIONS] split ENGINE FILE RANGES OUTDIR BASE   (split by page ranges)
//   job_probe [CEILINGS] [OPTIONS] mix ENGINE FILE-A FILE-B GROUP OUTDIR BASE (groups of GROUP pages of each)
//
// Ceilings: --memory-mb N (address space), --cpu-seconds N, --file-size BYTES
// (largest file the process may write; SIGXFSZ is ignored, so a write past it fails
// with EFBIG like a full disk). Under AddressSanitizer, which reserves terabytes of
// address space, the memory ceiling is not set and the CPU ceiling is ten times higher.
// Options: --watermark PATH X Y; --truncate-when-open BYTES (split: the source file
// is cut to BYTES as soon as the job has opened it).
//
// Prints "key=value" lines: "message=<text>" for every message shown, "pages=<n>"
// for an inspection, "result=ok" or "result=error: <text>" for a job, and
// "allocation-failed=1" when an allocation ran into the memory ceiling.

#include "base/EngineError.h"
#include "engines/facades/TPdf.h"
#include "engines/pdf/PdfSourceFile.h"
#include "jobs/Jobs.h"
#include "shell/ShellModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <new>

#include <sys/resource.h>

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

namespace {

void print(const char* key, const QString& value)
{
    QString oneLine = value;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::printf("%s=%s\n", key, oneLine.toUtf8().constData());
    std::fflush(stdout);
}

// An allocation refused by the address-space ceiling is reported even when the
// code that asked for it turns the failure into an ordinary error message.
void noteAllocationFailure()
{
    std::set_new_handler(nullptr);
    static const char line[] = "allocation-failed=1\n";
    std::fwrite(line, 1, sizeof line - 1, stdout);
    std::fflush(stdout);
    throw std::bad_alloc();
}

bool setCeiling(int resource, rlim_t value)
{
    rlimit limit{value, value};
    return setrlimit(resource, &limit) == 0;
}

class ProbePrompts : public Prompts {
public:
    void showMessage(const QString& text) override { print("message", text); }
    QString askPassword(const QString&, const QString&) override { return QString(); }
};

class ProbeHost : public JobHost {
public:
    Prompts& prompts() override { return prompts_; }
    QString translate(const QString& key) override { return key; }
    void setProgress(int) override
    {
        // The job has its source open once a file is held: cut it then.
        if (truncateTo < 0 || truncateFile.isEmpty())
            return;
        if (PdfFileBudget::openFiles() == 0)
            return;
        const bool cut = QFile::resize(truncateFile, truncateTo);
        print("truncated", cut ? QStringLiteral("yes") : QStringLiteral("failed"));
        truncateFile.clear();
    }

    ProbePrompts prompts_;
    QString truncateFile;
    qint64 truncateTo = -1;
};

SourceFile sourceAt(const QString& path)
{
    const QFileInfo info(path);
    return SourceFile{info.fileName(), info.absolutePath() + QLatin1Char('/'), QString()};
}

int usage()
{
    std::fprintf(stderr, "usage: job_probe [--memory-mb N] [--cpu-seconds N] [--file-size BYTES] [--watermark PATH X Y]\n"
                         "                 [--truncate-when-open BYTES]\n"
                         "                 inspect ENGINE FILE | merge ENGINE OUTPUT FILE... |\n"
                         "                 split ENGINE FILE RANGES OUTDIR BASE |\n"
                         "                 mix ENGINE FILE-A FILE-B GROUP OUTDIR BASE\n");
    return 64;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // As in the test programs: FOLIOWEAVE_TEST_PAGES_PER_READING=N reads documents of
    // more than N pages on demand.
    PdfSourceFile::setPagesPerReading(qEnvironmentVariableIntValue("FOLIOWEAVE_TEST_PAGES_PER_READING"));
    QStringList args = app.arguments().mid(1);

    ProtectionSettings protection;
    protection.stampText = QStringLiteral("Folioweave (probe)");
    ProbeHost host;
    auto number = [&](qint64& into) {
        if (args.size() < 2)
            return false;
        bool ok = false;
        into = args[1].toLongLong(&ok);
        args = args.mid(2);
        return ok;
    };
    while (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        const QString option = args.first();
        qint64 value = 0;
        if (option == QLatin1String("--memory-mb")) {
            if (!number(value))
                return usage();
            if (!kSanitized && !setCeiling(RLIMIT_AS, rlim_t(value) << 20))
                return 70;
        } else if (option == QLatin1String("--cpu-seconds")) {
            if (!number(value))
                return usage();
            if (!setCeiling(RLIMIT_CPU, rlim_t(value) * (kSanitized ? 10 : 1)))
                return 70;
        } else if (option == QLatin1String("--file-size")) {
            if (!number(value))
                return usage();
            std::signal(SIGXFSZ, SIG_IGN);
            if (!setCeiling(RLIMIT_FSIZE, rlim_t(value)))
                return 70;
        } else if (option == QLatin1String("--watermark")) {
            if (args.size() < 4)
                return usage();
            protection.watermarkPath = args[1];
            protection.watermarkX = args[2];
            protection.watermarkY = args[3];
            args = args.mid(4);
        } else if (option == QLatin1String("--truncate-when-open")) {
            if (!number(value))
                return usage();
            host.truncateTo = value;
        } else {
            return usage();
        }
    }
    if (args.size() < 3)
        return usage();
    std::set_new_handler(noteAllocationFailure);

    const QString action = args[0];
    const QString engine = args[1];
    PdfEngines engines;
    auto runJob = [&](auto job) {
        try {
            job();
            print("result", QStringLiteral("ok"));
        } catch (const FolioweaveError& error) {
            print("result", QStringLiteral("error: ") + error.message());
        } catch (const std::exception& error) {
            // Not one of the program's own errors: the test reports it.
            print("result", QStringLiteral("foreign exception: ") + QString::fromLocal8Bit(error.what()));
        }
    };

    if (action == QLatin1String("inspect")) {
        ShellModel model(engines, host.prompts_, [](const QString& key) { return key; });
        model.engineText = engine;
        QString password;
        qint32 pages = -1;
        model.getPageCount(args[2], password, pages);
        print("pages", QString::number(pages));
    } else if (action == QLatin1String("merge") && args.size() >= 4) {
        runJob([&] {
            MergeInput input;
            input.outputPath = args[2];
            for (const QString& file : args.mid(3))
                input.files << sourceAt(file);
            input.engine = engine;
            input.silent = true;
            input.protection = protection;
            runMerge(input, engines, host);
        });
    } else if (action == QLatin1String("split") && args.size() == 6) {
        host.truncateFile = args[2];
        runJob([&] {
            SplitInput input;
            input.source = sourceAt(args[2]);
            input.rule = 2;
            input.method2Ranges = args[3];
            input.destinationFolder = QDir(args[4]).absolutePath() + QLatin1Char('/');
            input.baseFilename = args[5];
            input.engine = engine;
            input.silent = true;
            input.protection = protection;
            runSplit(input, engines, host);
        });
    } else if (action == QLatin1String("mix") && args.size() == 7) {
        runJob([&] {
            MixInput input;
            input.documentA = sourceAt(args[2]);
            input.documentB = sourceAt(args[3]);
            input.ruleA.groupSize = args[4];
            input.ruleB.groupSize = args[4];
            input.destinationFolder = QDir(args[5]).absolutePath() + QLatin1Char('/');
            input.baseFilename = args[6];
            input.engine = engine;
            input.silent = true;
            input.protection = protection;
            runMix(input, engines, host);
        });
    } else {
        return usage();
    }
    return 0;
}
