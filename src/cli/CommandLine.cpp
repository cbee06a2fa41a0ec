/*
 * Turns the argument list into work on a CommandLineHost and an exit status. The functions without
 * a host serve the start of the program: they decode the arguments, refuse unreadable ones and
 * tell whether a window is needed. runCommandLine then chooses by the first argument, puts the
 * files into the host's model and either returns with exitNow false, so that the window opens, or
 * runs the job through runQuietJob. A missing input file leaves by AbortRun, which runCommandLine
 * turns into an outcome; errors of a quiet job are caught in runQuietJob.
 */
#include "cli/CommandLine.h"

#include "FolioweaveBuild.h"
#include "cli/UsageText.h"
#include "base/EngineError.h"
#include "jobs/OutputPathCheck.h"
#include "shell/ShellModel.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

const QString InvalidParameters = QStringLiteral("Invalid parameters, please check documentation.");
const QString OutputMissing = QStringLiteral("Output parameter missing, please check documentation.");
const QString InputMissing = QStringLiteral("Aborting, input file does not exist: ");

bool fileExists(const QString& name)
{
    // A folder of that name does not count; a symbolic link counts when it leads to a file.
    return !name.isEmpty() && QFileInfo(name).isFile();
}

bool isWindowSwitch(const QString& s)
{
    return s == QLatin1String("-s") || s == QLatin1String("-m");
}

QString trimmedOfControls(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Control characters that are not white space are stripped as well, but only at the two ends;
    // those inside the text stay.
    auto blank = [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// Thrown to end the run the way _dieIfFileDoesNotExist does.
struct AbortRun {
    // Becomes the exitCode of the outcome when runCommandLine catches it.
    int code;
};

void dieIfFileDoesNotExist(const QString& fileName, CommandLineHost& host)
{
    if (!fileExists(fileName)) {
        host.ShowMessageConsole(InputMissing + fileName);
        throw AbortRun{clsUsageError};
    }
}

// Runs a quiet job: an error is shown on standard error and ends the run with no console line.
template <typename Job>
CommandLineOutcome runQuietJob(CommandLineHost& host, const QString& doneLine, bool inputsComplete, Job job)
{
    host.setCommandLineSilent(true);
    bool wrote = false;
    try {
        wrote = job();
    } catch (const FolioweaveError& error) {
        // FolioweaveError is caught first for its QString message; the handler below takes other
        // standard exceptions, such as std::bad_alloc. Both end with the same status.
        host.showError(error.message());
        return {true, clsJobFailed};
    } catch (const std::exception& error) {
        host.showError(QString::fromUtf8(error.what()));
        return {true, clsJobFailed};
    }
    // Printed whenever the job returns without throwing, even if it returned false; only the
    // status tells the two apart.
    host.ShowMessageConsole(doneLine);
    // Success needs both: a merge that wrote its output but had one of three inputs left out of
    // the list still ends with clsJobFailed.
    return {true, wrote && inputsComplete ? clsSuccess : clsJobFailed};
}

}  // namespace

void CommandLineHost::ShowMessageConsole(const QString& text)
{
    const QByteArray line = text.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fflush(stdout);
}

bool isRemoveSwitch(const QStringList& arguments)
{
    return !arguments.isEmpty() && trimmedOfControls(arguments.first()) == QLatin1String("/remove");
}

QStringList programArguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

bool refuseUnreadableArguments(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray bytes(argv[i]);
        const QString text = QFile::decodeName(bytes);
        // Compares raw bytes, because the decoded QString no longer shows what was lost. In a
        // UTF-8 locale a lone byte 0xE9 decodes to the replacement character, which encodes to
        // three other bytes, so the argument is refused.
        if (QFile::encodeName(text) == bytes)
            continue;
        // A console line like the other refusals of a parameter.
        const QByteArray line = invalidFileNameMessage(text).toLocal8Bit() + '\n';
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
        std::fflush(stdout);
        return true;
    }
    return false;
}

bool commandLineAnswersAlone(const QStringList& arguments)
{
    const QString first = arguments.value(0);
    return first == QLatin1String("-h") || first == QLatin1String("--help") || first == QLatin1String("--version");
}

// Foretells which way runCommandLine will go, so the two must change together. No arguments means
// the window; a first argument other than "-s" or "-m" is dealt with on the console, unknown ones
// included. For "-s" only the next argument counts, while "-m" needs every file to exist, and "-m"
// alone opens the window.
bool commandLineNeedsNoWindow(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return false;
    const QString& first = arguments.first();
    if (!isWindowSwitch(first))
        return true;
    if (first == QLatin1String("-s"))
        return !fileExists(arguments.value(1));
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (!fileExists(arguments[i]))
            return true;
    return false;
}

QString commandLineUsage()
{
    return QString::fromLatin1(commandLineUsageText);
}

CommandLineOutcome runCommandLine(const QStringList& arguments, CommandLineHost& host)
{
    if (arguments.isEmpty())
        return {};
    host.setCommandLine(true);
    const QString& first = arguments.first();
    ShellModel& model = host.model();
    try {
        if (first == QLatin1String("-s")) {
            // With no file given, value(1) is an empty text, which counts as a missing file, so
            // "-s" alone ends with clsUsageError.
            dieIfFileDoesNotExist(arguments.value(1), host);
            model.addSplitFile(arguments.value(1));
            return {};
        }
        if (first == QLatin1String("-qs")) {
            dieIfFileDoesNotExist(arguments.value(1), host);
            model.addSplitFile(arguments.value(1));
            // addSplitFile's result is read from the model's count: still 0 means the file was not
            // taken, and no split is started.
            if (model._split_files_count == 0)
                return {true, clsJobFailed};  // inspection has shown why
            return runQuietJob(host, QStringLiteral("Silent Split operation done."), true,
                               [&] { return host.runSplitWithStartupSettings(); });
        }
        if (first == QLatin1String("-m")) {
            for (qsizetype i = 1; i < arguments.size(); ++i) {
                // Checked and added one at a time, so files before a missing one are already in
                // the model when the run is aborted.
                dieIfFileDoesNotExist(arguments[i], host);
                model.addMergeFile(arguments[i]);
            }
            host.showMergePage();
            return {};
        }
        if (first == QLatin1String("-qm")) {
            QString output;
            bool allListed = true;
            for (qsizetype i = 1; i < arguments.size(); ++i) {
                if (arguments[i] == QLatin1String("-o")) {
                    // "-o" ends the inputs, and whatever follows the output name is ignored. In
                    // "-qm a.pdf b.pdf -o out.pdf" it stands at index 3 and the output is read
                    // from index 4; with nothing after it, value() gives an empty text, refused
                    // below.
                    output = arguments.value(i + 1);
                    break;
                }
                dieIfFileDoesNotExist(arguments[i], host);
                const qint32 before = model._merge_files_count;
                model.addMergeFile(arguments[i]);
                // The count must grow by exactly one for the file to be listed. A file left out
                // does not stop the merge; it only turns the final status into clsJobFailed.
                allListed = allListed && model._merge_files_count == before + 1;
            }
            if (output.isEmpty()) {
                host.ShowMessageConsole(OutputMissing);
                return {true, clsUsageError};
            }
            // Set before the job starts, since runMerge takes no arguments.
            model.merge_destination_filename = output;
            return runQuietJob(host, QStringLiteral("Silent Merge operation done."), allListed, [&] { return host.runMerge(); });
        }
        if (first == QLatin1String("-h") || first == QLatin1String("--help")) {
            host.ShowMessageConsole(commandLineUsage());
            return {true, clsSuccess};
        }
        if (first == QLatin1String("--version")) {
            host.ShowMessageConsole(QStringLiteral("Folioweave " FOLIOWEAVE_VERSION_TEXT));
            return {true, clsSuccess};
        }
        host.ShowMessageConsole(InvalidParameters);
        return {true, clsUsageError};
    } catch (const AbortRun& abort) {
        return {true, abort.code};
    }
}
