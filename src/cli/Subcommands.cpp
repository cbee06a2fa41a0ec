/*
 * Runs a split, mix or merge job from command-line arguments and turns the outcome into an exit
 * status. Each command function parses its arguments, answers a help request, checks the values
 * and then builds a SubcommandRun, which owns the form, host and list model. Input files are
 * listed in that model one by one, the output settings are put on it, a job input is gathered from
 * it, and SubcommandRun::run executes the job. Usage errors travel as exceptions up to
 * runSubcommand, while refused files and failed jobs are reported by SubcommandRun itself.
 * Messages go to stderr, help and the JSON summary to stdout.
 */
#include "cli/Subcommands.h"

#include "base/EngineError.h"
#include "cli/ArgumentChecks.h"
#include "cli/CommandLine.h"
#include "cli/HeadlessForm.h"
#include "cli/SecretFile.h"
#include "cli/SubcommandHelp.h"
#include "cli/SubcommandHost.h"
#include "cli/SubcommandOptions.h"
#include "jobs/Jobs.h"
#include "shell/JobOptions.h"
#include "shell/ShellModel.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <functional>
#include <optional>

#include <unistd.h>

namespace {

// Prefix, text and newline are joined first, so the whole message goes out in a single write;
// callers pass the text without the prefix or a line end.
void writeError(const QString& text)
{
    const QByteArray line = QStringLiteral("folioweave: ").toLocal8Bit() + text.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

// Writes the bytes as they are and adds no line end; the help callers append their own.
void writeOut(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

// What a run takes instead of the stored settings; checked before anything runs.
struct RunSettings {
    // Unset means that no password file was given for the whole run; a single file may still bring
    // its own through passwordFor.
    std::optional<QString> inputPassword;  // for every input that asks
    std::optional<QString> outputPassword;
    bool watermark = false;
    QString watermarkPath, watermarkX, watermarkY;
    ProgressWhen progress = ProgressWhen::Never;
    bool json = false;
};

// Throws UsageError when --watermark and --at do not come together. The password files are read
// last, after the watermark options have passed.
RunSettings checkCommonOptions(const CommonOptions& common, SecretFiles& secrets)
{
    RunSettings settings;
    settings.progress = common.progress;
    settings.json = common.json;
    // Null, not empty, stands for an option that was not given: an empty but non-null path still
    // goes on to the check.
    if (!common.watermark.isNull()) {
        requireReadableFile(QStringLiteral("--watermark"), common.watermark);
        if (!common.hasAt)
            throw UsageError{QStringLiteral("--watermark: give its position with --at X,Y")};
        requirePosition(QStringLiteral("--at"), common.at, settings.watermarkX, settings.watermarkY);
        settings.watermark = true;
        settings.watermarkPath = common.watermark;
    } else if (common.hasAt) {
        throw UsageError{QStringLiteral("--at: the position belongs to --watermark PICTURE")};
    }
    if (!common.passwordFile.isNull())
        settings.inputPassword = secrets.firstLine(QStringLiteral("--password-file"), common.passwordFile);
    if (!common.encryptPasswordFile.isNull())
        settings.outputPassword = secrets.firstLine(QStringLiteral("--encrypt-password-file"), common.encryptPasswordFile);
    return settings;
}

// The file's own password file wins over the shared password; without one the shared password is
// returned, which may itself be unset.
std::optional<QString> passwordFor(const QString& option, const QString& file, const std::optional<QString>& shared,
                                   SecretFiles& secrets)
{
    if (file.isNull())
        return shared;
    return secrets.firstLine(option, file);
}

// Resolves against the current directory and tidies the path: from /home/u, "out/../pdf/" becomes
// "/home/u/pdf". Symbolic links are not resolved.
QString absoluteFolder(const QString& folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

// One run of a subcommand after its arguments passed every check: the window's
// headless form for the settings, language and engines, a list model of its own
// that asks through the subcommand's host, and the jobs.
class SubcommandRun {
public:
    // The lambdas given to the host and the model capture this object to reach form_, so it must
    // stay where it was built and not be copied or moved.
    SubcommandRun(const RunSettings& settings, const QString& label)
        : settings_(settings)
        , progress_(showProgress(settings.progress), ::isatty(STDERR_FILENO) == 1, label)
        , host_([this](const QString& key) { return form_._getTranslation(key); }, progress_, summary_)
        , model_(form_.model().engines(), host_, [this](const QString& key) { return form_._getTranslation(key); })
    {
        // The stored fields are read first and then overwritten one by one, so whatever this run
        // does not set keeps its stored value.
        protection_ = readProtectionFields();
        if (settings.outputPassword) {
            protection_.outputPdfPassword = *settings.outputPassword;
            protection_.outputPasswordTrouble = PasswordTrouble::None;  // this run's own password
        }
        if (settings.watermark) {
            protection_.watermarkPath = settings.watermarkPath;
            protection_.watermarkX = settings.watermarkX;
            protection_.watermarkY = settings.watermarkY;
        }
    }

    ShellModel& model() { return model_; }
    SubcommandHost& host() { return host_; }
    PdfEngines& engines() { return form_.model().engines(); }
    const ProtectionFields& protection() const { return protection_; }

    // Lists `file` through `add` (the window's adding, with its inspection); false,
    // with the reason said, when the list did not take it.
    bool list(const QString& file, const std::optional<QString>& password, const std::function<void()>& add,
              const std::function<qint32()>& count)
    {
        // Handed over anew for each file, also when unset, and before add(), since the question
        // for a password can come up during the adding.
        host_.setPasswordAnswer(password);
        const qint32 before = count();
        add();
        // The list's own count tells whether the file was taken: with 2 files listed before, 3
        // means success, and a count still at 2 means it was refused.
        if (count() == before + 1) {
            host_.flush();
            return true;
        }
        // Tested before passwordAsked(): once an answer was used, the fault lies with the password
        // given, and advising the user to give one would mislead.
        if (host_.passwordAnswerUsed()) {
            host_.discardHeld();  // the inspection's advice does not fit a wrong password
            failure_ = QStringLiteral("the password from the password file does not open '%1'").arg(file);
        } else if (host_.passwordAsked()) {
            host_.flush();  // the inspection's own words first
            failure_ =
                QStringLiteral("'%1' needs its password: give it with --password-file FILE; nothing was written").arg(file);
        } else {
            host_.flush();
            failure_ = QStringLiteral("'%1' cannot be used; nothing was written").arg(file);
        }
        writeError(failure_);
        // Completes the report, with the JSON summary if asked for. The caller must then return
        // clsJobFailed without calling run(), or the summary would be written twice.
        finish(false);
        return false;
    }

    // Runs the gathered job and returns the exit status. The job gives true when it wrote its
    // output; an exception leaves wrote at false and its text in failure_.
    int run(const std::function<bool()>& job)
    {
        bool wrote = false;
        try {
            wrote = job();
        } catch (const FolioweaveError& error) {
            failure_ = error.message();
        } catch (const std::exception& error) {
            failure_ = QString::fromUtf8(error.what());
        }
        // Held messages come out first, then the progress line is cleared, so that an error
        // message does not land on the same terminal line.
        host_.flush();
        progress_.clear();
        // An exception's text is printed here. A plain refusal is not printed again: its last
        // message, or "nothing was written" if there is none, is kept for the JSON summary.
        if (!failure_.isEmpty())
            writeError(failure_);
        else if (!wrote)  // the job refused and said why
            failure_ = host_.lastMessage().isEmpty() ? QStringLiteral("nothing was written") : host_.lastMessage();
        return finish(wrote && failure_.isEmpty());
    }

    // An empty text passed to the summary stands for success, so failure_ has to be filled before
    // a call with false.
    int finish(bool done)
    {
        if (settings_.json)
            writeOut(summary_.text(done ? QString() : failure_));
        return done ? clsSuccess : clsJobFailed;
    }

private:
    // Auto shows progress when stderr is a terminal: with stderr sent to a file, Auto gives false
    // and Always still gives true. Static, because it is called while the members are still being
    // built.
    static bool showProgress(ProgressWhen when)
    {
        return when == ProgressWhen::Always || (when == ProgressWhen::Auto && ::isatty(STDERR_FILENO) == 1);
    }

    // Members are built in this order and destroyed in reverse. host_ is built from progress_ and
    // summary_, and model_ from form_ and host_, so moving a declaration could hand over an object
    // not yet constructed.
    RunSettings settings_;
    HeadlessForm form_;
    ProgressLine progress_;
    JsonSummary summary_;
    SubcommandHost host_;
    ShellModel model_;
    ProtectionFields protection_;
    QString failure_;
};

// All argument checks come before the SubcommandRun is built, so a usage error ends the command
// before a file is listed or a job started.
int runSplitCommand(const QStringList& arguments)
{
    const SplitCommand command = parseSplitCommand(arguments);
    if (command.common.help) {
        writeOut((splitHelp() + QLatin1Char('\n')).toLocal8Bit());
        return clsSuccess;
    }
    SplitOptions options;
    // Checks the text and writes the number back as text, the form in which the job options hold
    // it.
    const auto number = [](const QString& option, const QString& text) {
        return QString::number(requirePositiveNumber(option, text));
    };
    // Checked here whatever the rule is, though just the Groups and Every cases below use it;
    // without --from the start is page 1.
    const QString from = command.hasFrom ? number(QStringLiteral("--from"), command.from) : QStringLiteral("1");
    switch (command.rule) {
    // Nothing to set: the defaults of SplitOptions stay, and PagesPerFile likewise changes the
    // size alone and leaves the rule number as it is.
    case SplitRuleKind::OnePagePerFile: break;
    case SplitRuleKind::PagesPerFile: options.method1Size = number(command.ruleOption, command.size); break;
    case SplitRuleKind::Ranges:
        requirePageRanges(command.ruleOption, command.ranges);
        options.rule = 2;
        options.method2Ranges = command.ranges;
        break;
    // For example, --groups 4 --from 3 gives rule 3 with method3Size "4" and method3Start "3".
    case SplitRuleKind::Groups:
        options.rule = 3;
        options.method3Size = number(command.ruleOption, command.size);
        options.method3Start = from;
        break;
    case SplitRuleKind::Every:
        options.rule = 4;
        options.method4Size = number(command.ruleOption, command.size);
        options.method4Start = from;
        break;
    }
    requireReadableFile(QStringLiteral("split"), command.file);
    if (command.hasInto)
        requireWritableFolder(QStringLiteral("--into"), command.into);
    if (command.hasName)
        requireBaseName(QStringLiteral("--name"), command.name);
    SecretFiles secrets;
    const RunSettings settings = checkCommonOptions(command.common, secrets);

    SubcommandRun run(settings, QStringLiteral("split ") + QFileInfo(command.file).fileName());
    ShellModel& model = run.model();
    // On false the reason has already been written, so just the status is left to return.
    if (!run.list(
            command.file, settings.inputPassword, [&] { model.addSplitFile(command.file); },
            [&] { return model._split_files_count; }))
        return clsJobFailed;
    // Destination and name are set after the file is listed, so they are the last values written,
    // and before gatherSplitInput reads the model.
    if (command.hasInto)
        model.setSplitDestinationChosen(absoluteFolder(command.into));
    if (command.hasName)
        model.split_base_filename = command.name;
    const SplitInput input = gatherSplitInput(model, options, run.protection(), true);
    return run.run([&] { return ::runSplit(input, run.engines(), run.host()); });
}

// Fills one of two pairs of fields and leaves the other at its defaults. With every set, size 2
// and start 5 go to eachSize and eachStart; an untouched side gets groupSize "3" and startPage
// "1".
MixRule mixRule(const MixSide& side, const QString& letter)
{
    // An error must name an option even when the size is the default, so the groups option of this
    // side stands in.
    const QString sizeOption = side.sizeOption.isEmpty() ? QStringLiteral("--%1-groups").arg(letter) : side.sizeOption;
    const QString size = QString::number(requirePositiveNumber(sizeOption, side.size));
    const QString from = QString::number(requirePositiveNumber(QStringLiteral("--%1-from").arg(letter), side.from));
    MixRule rule;
    rule.eachRule = side.every;
    (side.every ? rule.eachSize : rule.groupSize) = size;
    (side.every ? rule.eachStart : rule.startPage) = from;
    return rule;
}

int runMixCommand(const QStringList& arguments)
{
    const MixCommand command = parseMixCommand(arguments);
    if (command.common.help) {
        writeOut((mixHelp() + QLatin1Char('\n')).toLocal8Bit());
        return clsSuccess;
    }
    MixOptions options;
    options.ruleA = mixRule(command.a, QStringLiteral("a"));
    options.ruleB = mixRule(command.b, QStringLiteral("b"));
    requireReadableFile(QStringLiteral("mix"), command.fileA);
    requireReadableFile(QStringLiteral("mix"), command.fileB);
    if (command.hasInto)
        requireWritableFolder(QStringLiteral("--into"), command.into);
    if (command.hasName)
        requireBaseName(QStringLiteral("--name"), command.name);
    SecretFiles secrets;
    const RunSettings settings = checkCommonOptions(command.common, secrets);
    // Each side falls back to the shared --password-file on its own, so one side may use its own
    // password and the other the shared one.
    const std::optional<QString> passwordA =
        passwordFor(QStringLiteral("--a-password-file"), command.a.passwordFile, settings.inputPassword, secrets);
    const std::optional<QString> passwordB =
        passwordFor(QStringLiteral("--b-password-file"), command.b.passwordFile, settings.inputPassword, secrets);

    SubcommandRun run(settings, QStringLiteral("mix ") + QFileInfo(command.fileA).fileName());
    ShellModel& model = run.model();
    const auto count = [&] { return model._mix_files_count; };
    // A is listed before B, and the || stops at the first refusal: if A is not taken, B is not
    // tried and a single failure is reported.
    if (!run.list(
            command.fileA, passwordA, [&] { model.addMixFile(command.fileA); }, count)
        || !run.list(
            command.fileB, passwordB, [&] { model.addMixFile(command.fileB); }, count))
        return clsJobFailed;
    if (command.hasInto)
        model.setMixDestinationChosen(absoluteFolder(command.into));
    if (command.hasName)
        model.mix_base_filename = command.name;
    const MixInput input = gatherMixInput(model, options, run.protection(), true);
    return run.run([&] { return ::runMix(input, run.engines(), run.host()); });
}

int runMergeCommand(const QStringList& arguments)
{
    const MergeCommand command = parseMergeCommand(arguments);
    if (command.common.help) {
        writeOut((mergeHelp() + QLatin1Char('\n')).toLocal8Bit());
        return clsSuccess;
    }
    // selections, names and passwords run parallel to command.files: entry i of each belongs to
    // file i, so they must be filled in the same order and without gaps.
    QStringList selections;
    QStringList names;
    for (const MergeFile& file : command.files) {
        if (file.hasPages)
            requirePageGroup(QStringLiteral("--pages"), file.pages);
        selections.append(file.pages);
        names.append(file.path);
    }
    // A loop of its own, so the page groups of all files are checked first: a bad --pages on the
    // last file is reported before a missing first file.
    for (const MergeFile& file : command.files)
        requireReadableFile(QStringLiteral("merge"), file.path);
    requireFolderOfOutput(QStringLiteral("-o"), command.output);
    SecretFiles secrets;
    const RunSettings settings = checkCommonOptions(command.common, secrets);
    QVector<std::optional<QString>> passwords;
    for (const MergeFile& file : command.files)
        passwords.append(passwordFor(QStringLiteral("--password-file"), file.passwordFile, settings.inputPassword, secrets));

    SubcommandRun run(settings, QStringLiteral("merge"));
    ShellModel& model = run.model();
    // Given to the host before the first file is listed, in command-line order.
    run.host().setMergeSourceNames(names);
    // Stops at the first refused file. Reaching the end means each file added exactly one entry,
    // which keeps the list in step with selections.
    for (qsizetype i = 0; i < command.files.size(); ++i) {
        const QString& path = command.files[i].path;
        if (!run.list(
                path, passwords[i], [&] { model.addMergeFile(path); }, [&] { return model._merge_files_count; }))
            return clsJobFailed;
    }
    model.merge_destination_filename = command.output;
    MergeInput input = gatherMergeInput(model, run.protection(), true);
    // Set after gathering, because the selections come from the command line and not from the
    // model. An empty entry takes every page of its file.
    input.pageSelections = selections;
    return run.run([&] { return ::runMerge(input, run.engines(), run.host()); });
}

}  // namespace

// value(0) gives an empty string for an empty list, so no arguments simply means false. The match
// is exact: "Split" is not a subcommand.
bool isSubcommand(const QStringList& arguments)
{
    const QString first = arguments.value(0);
    return first == QLatin1String("split") || first == QLatin1String("mix") || first == QLatin1String("merge");
}

// Call it after isSubcommand returned true: first() needs a non-empty list, and any word other
// than split or mix is run as merge.
int runSubcommand(const QStringList& arguments)
{
    const QString& word = arguments.first();
    const QStringList rest = arguments.mid(1);
    try {
        if (word == QLatin1String("split"))
            return runSplitCommand(rest);
        if (word == QLatin1String("mix"))
            return runMixCommand(rest);
        return runMergeCommand(rest);
    } catch (const UsageError& error) {
        // Failures inside a job do not arrive here, as SubcommandRun::run catches them and returns
        // clsJobFailed.
        writeError(error.message);
        if (error.suggestHelp)
            std::fputs("Try 'folioweave --help'.\n", stderr);
        return clsUsageError;
    }
}
