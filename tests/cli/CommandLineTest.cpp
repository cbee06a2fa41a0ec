// The command line through the real executable, on a machine without any display:
// console lines, exit statuses and the written files, page by page.

#include "ProgramRun.h"
#include "support/PdfFixtures.h"
#include "support/SpecialFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>

namespace {

using RunResult = ProgramResult;

// Gives each test a temporary folder, with a home for settings inside it, and starts real
// processes there. run() and runWithBytes() only build a command line; both end in runProgram(),
// which sets the environment, working directory and input and collects status and text. The folder
// goes away with the fixture, so no test sees another's files.
class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() keeps the test body from running, so no test works with an
        // unusable folder.
        ASSERT_TRUE(dir.isValid());
        home = dir.filePath(QStringLiteral("home"));
        QDir().mkpath(home);
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    // Runs folioweave in a new session (no controlling terminal), with no display
    // server and no platform plugin chosen, and settings of its own.
    RunResult run(const QStringList& arguments, const QString& standardOutputFile = QString())
    {
        // The process QProcess starts leads no process group, so setsid can become the program
        // instead of forking. The exit status read later is therefore the program's own.
        return runProgram(QStringLiteral("setsid"), QStringList{QStringLiteral(FOLIOWEAVE_EXECUTABLE)} + arguments,
                          standardOutputFile);
    }

    // The same with arguments given as bytes, as a shell passes them: a process
    // started from QProcess gets its arguments in the locale's encoding only.
    RunResult runWithBytes(const QList<QByteArray>& arguments)
    {
        // After "sh -c script" the next argument becomes $0, here the executable. exec replaces
        // the shell, so the status passes through unchanged.
        QString script = QStringLiteral("exec setsid \"$0\"");
        for (const QByteArray& argument : arguments) {
            // Each byte becomes a backslash and three octal digits, which printf turns back into
            // the byte: 0xe9 is written \351. The script itself stays ASCII, so no locale can
            // alter it on the way. The cast to uchar matters, as a signed char above 0x7f would be
            // widened to a huge number.
            QString escaped;
            for (const char byte : argument)
                escaped += QStringLiteral("\\%1").arg(uint(uchar(byte)), 3, 8, QLatin1Char('0'));
            // The quotes around the substitution keep spaces inside one argument. The shell drops
            // newlines at the end of a substitution, so an argument must not end in one.
            script += QStringLiteral(" \"$(printf '%1')\"").arg(escaped);
        }
        return runProgram(QStringLiteral("sh"), {QStringLiteral("-c"), script, QStringLiteral(FOLIOWEAVE_EXECUTABLE)});
    }

    RunResult runProgram(const QString& program, const QStringList& arguments, const QString& standardOutputFile = QString())
    {
        QProcess process;
        process.setProcessEnvironment(scriptEnvironment(home));
        // Relative names in the arguments resolve against the test folder, which is what "a.pdf"
        // in some tests relies on.
        process.setWorkingDirectory(dir.path());
        // Reading standard input gives end of file at once, so a question asked there cannot hang
        // the test.
        process.setStandardInputFile(QProcess::nullDevice());
        // With a file given, the output goes there and result.out stays empty.
        if (!standardOutputFile.isEmpty())
            process.setStandardOutputFile(standardOutputFile);
        process.start(program, arguments);
        // A timeout is recorded as a failure but does not stop the function; the QProcess
        // destructor then kills what still runs.
        EXPECT_TRUE(process.waitForFinished(60000)) << "folioweave did not finish";
        RunResult result;
        // A crash has no meaningful exit code. -1 keeps it apart from the statuses 0, 1 and 2 the
        // tests expect.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        result.err = QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    }

    QTemporaryDir dir;
    QString home;
};

TEST_F(CommandLineTest, QuietMergeWritesTheFilesInOrderAndIgnoresArgumentsAfterTheOutput)
{
    makePdf(path("a.pdf"), 3, "A");
    makePdf(path("b.pdf"), 2, "B");
    // The name after the output does not exist. If it were read as an input, the run would end
    // with the missing-file line and status 2.
    const RunResult merged = run({"-qm", path("a.pdf"), path("b.pdf"), "-o", path("out.pdf"), path("not-there.pdf")});
    EXPECT_EQ(merged.out, "Silent Merge operation done.\n");
    EXPECT_EQ(merged.exitCode, 0) << merged.err.toStdString();
    EXPECT_EQ(pageLabels(path("out.pdf")), labelRange("A", 1, 3) + labelRange("B", 1, 2));
    EXPECT_EQ(qpdfCheck(path("out.pdf")), 0);
}

TEST_F(CommandLineTest, QuietMergeAcceptsRelativeNamesFromTheWorkingDirectory)
{
    makePdf(path("a.pdf"), 1, "A");
    makePdf(path("b.pdf"), 1, "B");
    const RunResult r = run({"-qm", "a.pdf", "b.pdf", "-o", "joined.pdf"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(pageLabels(path("joined.pdf")), (QStringList{"A1", "B1"}));
}

TEST_F(CommandLineTest, QuietMergeOfOneFileRefusesButKeepsItsConsoleLine)
{
    makePdf(path("a.pdf"), 2, "A");
    const RunResult r = run({"-qm", path("a.pdf"), "-o", path("out.pdf")});
    // The line is the same as after a successful merge, so a caller can tell the two apart only by
    // the status and standard error.
    EXPECT_EQ(r.out, "Silent Merge operation done.\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(r.err.trimmed().isEmpty()) << "the refusal is shown on standard error";
    EXPECT_FALSE(QFileInfo::exists(path("out.pdf")));
}

TEST_F(CommandLineTest, UsageErrorsWriteTheirLineAndExitWithStatusTwo)
{
    makePdf(path("a.pdf"), 1, "A");
    makePdf(path("b.pdf"), 1, "B");
    const QString invalid = QStringLiteral("Invalid parameters, please check documentation.\n");
    const QString noOutput = QStringLiteral("Output parameter missing, please check documentation.\n");
    const QString missing = QStringLiteral("Aborting, input file does not exist: ");
    // Options match exactly: upper case or a leading space makes them invalid. These lines go to
    // standard output, not to standard error. "-qs" without a name is treated as a missing file
    // with an empty name, so its line ends right after the colon and space. The window forms -s
    // and -m check their files too, and need no display to refuse them.
    struct Case {
        QStringList arguments;
        QString expectedOut;
    } cases[] = {
        {{path("a.pdf")}, invalid},
        {{"-QM", path("a.pdf"), path("b.pdf"), "-o", path("out.pdf")}, invalid},
        {{" -qm", path("a.pdf"), path("b.pdf"), "-o", path("out.pdf")}, invalid},
        {{"/REMOVE"}, invalid},
        {{"-x"}, invalid},
        {{"-qm", path("a.pdf"), path("b.pdf")}, noOutput},
        {{"-qm", path("a.pdf"), path("b.pdf"), "-o"}, noOutput},
        {{"-qm", path("a.pdf"), path("gone.pdf"), "-o", path("out.pdf")}, missing + path("gone.pdf") + "\n"},
        {{"-qs"}, missing + "\n"},
        {{"-qs", path("gone.pdf")}, missing + path("gone.pdf") + "\n"},
        {{"-s", path("gone.pdf")}, missing + path("gone.pdf") + "\n"},
        {{"-m", path("a.pdf"), path("gone.pdf")}, missing + path("gone.pdf") + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const RunResult r = run(c.arguments);
        EXPECT_EQ(r.out, c.expectedOut);
        EXPECT_EQ(r.exitCode, 2);
    }
    // Several cases name out.pdf after -o; checking once after the loop covers them all.
    EXPECT_FALSE(QFileInfo::exists(path("out.pdf")));
}

TEST_F(CommandLineTest, RemoveEndsAtOnceWithoutOutputOrSettings)
{
    // Blanks and tabs around this word are ignored, unlike those around the other options, and so
    // is what follows it.
    for (const QString& argument : {QStringLiteral("/remove"), QStringLiteral("  /remove \t")}) {
        const RunResult r = run({argument, "more"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.isEmpty());
    }
    // The settings would be kept under the fixture's home, so their absence shows that the run
    // left before storing any.
    EXPECT_FALSE(QFileInfo::exists(home + "/config/Tolvane/Folioweave.conf"));
}

// The launcher answers the version, the help and "/remove" itself when every argument
// is ASCII; with any other argument the core answers. The two answers are the same.
TEST_F(CommandLineTest, TheLaunchersOwnAnswersAreTheCores)
{
    // The é is the only thing that sends a request to the core. As the last argument it is ignored
    // by each of these forms, so both runs ask for the same thing and their answers can be
    // compared.
    const QString notAscii = QStringLiteral("caf\u00e9.pdf");
    for (const QStringList& arguments : {QStringList{"--version"}, QStringList{"-h"}, QStringList{"--help", "x"},
                                         QStringList{"/remove"}, QStringList{" \t/remove\x7f", "x"}}) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        const RunResult launcher = run(arguments);
        const RunResult core = run(arguments + QStringList{notAscii});
        EXPECT_EQ(launcher.exitCode, 0);
        EXPECT_EQ(launcher.exitCode, core.exitCode);
        EXPECT_EQ(launcher.out, core.out);
        EXPECT_EQ(launcher.err, core.err);
        EXPECT_TRUE(launcher.err.isEmpty()) << launcher.err.toStdString();
    }
    // Crosses the two spellings with the two programs: the long one answered by the launcher, the
    // short one by the core.
    EXPECT_EQ(run({"--help"}).out, run({"-h", notAscii}).out);
    EXPECT_TRUE(run({"--help"}).out.endsWith("2 invalid parameters or missing file.\n"));
    EXPECT_FALSE(QFileInfo::exists(home + "/config/Tolvane/Folioweave.conf"));
}

TEST_F(CommandLineTest, QuietSplitWritesOnePageFilesBesideTheSource)
{
    // Twelve pages make the numbers two digits wide, Report_01.pdf to Report_12.pdf, while the
    // three pages of R.pdf in a later test give R_1.pdf to R_3.pdf. The base name keeps its case
    // and the extension becomes lower case.
    makePdf(path("Report.PDF"), 12, "R");
    const RunResult r = run({"-qs", path("Report.PDF"), "ignored"});
    EXPECT_EQ(r.out, "Silent Split operation done.\n");
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    for (int n = 1; n <= 12; ++n) {
        const QString name = path(QStringLiteral("Report_%1.pdf").arg(n, 2, 10, QLatin1Char('0')));
        // Fatal, so that the labels are not read from a file that is not there.
        ASSERT_TRUE(QFileInfo::exists(name)) << name.toStdString();
        EXPECT_EQ(pageLabels(name), QStringList{QStringLiteral("R%1").arg(n)});
    }
}

TEST_F(CommandLineTest, ProtectedInputWithoutTerminalCountsAsCancelled)
{
    // The file needs a password to open. The new session has no controlling terminal and the input
    // is the null device, so nobody can be asked, and the job ends as if the question had been
    // cancelled.
    FixtureSpec locked;
    locked.pages = 2;
    locked.labelPrefix = "L";
    locked.encryption = FixtureEncryption::Aes256;
    locked.userPassword = "open";
    locked.ownerPassword = "owner";
    makePdf(path("locked.pdf"), locked);
    makePdf(path("b.pdf"), 1, "B");
    const RunResult r = run({"-qm", path("locked.pdf"), path("b.pdf"), "-o", path("out.pdf")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("Password required or incorrect password")) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("out.pdf")));
}

TEST_F(CommandLineTest, JobErrorEndsWithStatusOneAndNoConsoleLine)
{
    makePdf(path("a.pdf"), 1, "A");
    makePdf(path("b.pdf"), 1, "B");
    // The folder of the output does not exist and is not created. Unlike the merge of a single
    // file, this failure leaves standard output empty.
    const RunResult r = run({"-qm", path("a.pdf"), path("b.pdf"), "-o", path("no-such-folder/out.pdf")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_FALSE(r.err.trimmed().isEmpty());
}

TEST_F(CommandLineTest, QuietMergeReplacesAnExistingOutput)
{
    makePdf(path("a.pdf"), 1, "A");
    makePdf(path("b.pdf"), 1, "B");
    // The old output has five pages labelled OLD. Comparing the whole list shows that none of them
    // remains and that the new pages follow the order of the arguments, b before a.
    makePdf(path("out.pdf"), 5, "OLD");
    const RunResult r = run({"-qm", path("b.pdf"), path("a.pdf"), "-o", path("out.pdf")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(pageLabels(path("out.pdf")), (QStringList{"B1", "A1"}));
}

TEST_F(CommandLineTest, HelpAndVersionAnswerOnStandardOutput)
{
    const RunResult version = run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith("Folioweave ")) << version.out.toStdString();
    // Exactly one newline: the version is a single line that a script can take whole.
    EXPECT_EQ(version.out.count('\n'), 1);
    for (const char* help : {"-h", "--help"}) {
        const RunResult r = run({help});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.out.contains("-qm")) << r.out.toStdString();
    }
}

// The quiet forms run on the core alone: the program that answers them maps no
// widget or Qt Gui library; the window forms become the window program in the
// same process.
TEST_F(CommandLineTest, OnlyTheWindowFormsLoadTheWindowProgram)
{
    // The launcher and the command-line program it starts.
    QProcess ldd;
    // ldd also lists libraries that are needed indirectly, so a Gui library pulled in by another
    // one would show up. Both programs are listed in one run and their output is searched
    // together.
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(FOLIOWEAVE_EXECUTABLE), QStringLiteral(FOLIOWEAVE_COMMAND_LINE_PROGRAM)});
    ASSERT_TRUE(ldd.waitForFinished(30000));
    const QString libraries = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    // Without this, an empty list from a failed ldd would satisfy the two checks that follow.
    ASSERT_TRUE(libraries.contains(QStringLiteral("libQt6Core"))) << libraries.toStdString();
    EXPECT_FALSE(libraries.contains(QStringLiteral("libQt6Widgets"))) << libraries.toStdString();
    EXPECT_FALSE(libraries.contains(QStringLiteral("libQt6Gui"))) << libraries.toStdString();

    makePdf(path("a.pdf"), 1, QStringLiteral("A"));
    // Started directly and not through run(), since the process has to stay alive to be looked at.
    // It gets the offscreen platform to open its window without a display, and settings folders
    // inside the fixture's home.
    QProcess window;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    window.setProcessEnvironment(env);
    window.start(QStringLiteral(FOLIOWEAVE_EXECUTABLE), {QStringLiteral("-m"), path("a.pdf")});
    ASSERT_TRUE(window.waitForStarted(10000));
    // The link names the program a process is running at that moment. exec changes its target but
    // keeps the process number, so the path is built once, while the process is known to run.
    const QString exe = QStringLiteral("/proc/%1/exe").arg(window.processId());
    QString running;
    // Up to 200 rounds of 50 ms, about ten seconds. waitForFinished() serves as the pause, and the
    // loop ends as soon as the window program has taken over.
    for (int i = 0; i < 200 && running != QStringLiteral("folioweave-window"); ++i) {
        window.waitForFinished(50);
        running = QFileInfo(QFile::symLinkTarget(exe)).fileName();
    }
    EXPECT_EQ(running, QStringLiteral("folioweave-window")) << "the window program in the started process";
    // The name alone would also be seen for a program that started and then gave up; it must still
    // be running.
    EXPECT_EQ(window.state(), QProcess::Running) << window.readAllStandardError().toStdString();
    // The window would wait for its user for ever, so it is killed, and the wait lets QProcess
    // collect it before the folder is removed.
    window.kill();
    window.waitForFinished(10000);
}

TEST_F(CommandLineTest, AMissingWindowProgramIsSaidAndEndsWithStatusOne)
{
    // A copy of the launcher and its command-line program in a folder of their own
    // has no window program beside it.
    const QString alone = path("alone/folioweave");
    ASSERT_TRUE(QDir().mkpath(path("alone")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(FOLIOWEAVE_EXECUTABLE), alone));
    const QString program = QStringLiteral(FOLIOWEAVE_COMMAND_LINE_PROGRAM);
    // The copy keeps its file name because the launcher looks for that name in its own folder.
    // QFile::copy() also copies the permissions, so both copies can be run.
    ASSERT_TRUE(QFile::copy(program, path("alone/") + QFileInfo(program).fileName()));
    QProcess process;
    // No arguments means the window is wanted, which is what needs the absent program.
    process.start(alone, {});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_EQ(QString::fromLocal8Bit(process.readAllStandardError()),
              QStringLiteral("Folioweave: the window program folioweave-window is missing; reinstall Folioweave.\n"));

    // The same QProcess can be started again once it has finished; the second start discards the
    // first run's output and status.
    process.start(alone, {QStringLiteral("--version")});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << "the command line needs no window program";
}

TEST_F(CommandLineTest, AMissingCommandLineProgramIsSaidAndEndsWithStatusOne)
{
    // A copy of the launcher alone still answers what it answers itself.
    const QString alone = path("alone/folioweave");
    ASSERT_TRUE(QDir().mkpath(path("alone")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(FOLIOWEAVE_EXECUTABLE), alone));
    const QString missing = QStringLiteral("Folioweave: the command-line part %1 is missing; reinstall Folioweave.\n")
                                .arg(QFileInfo(QStringLiteral(FOLIOWEAVE_COMMAND_LINE_PROGRAM)).fileName());
    makePdf(path("a.pdf"), 1, "A");
    struct Case {
        QStringList arguments;
        int exitCode;
        QString err;
    };
    // The first two are answered by the launcher alone. An empty command line and a merge need the
    // other program. The last one asks for the version again, but its é hands the question on, so
    // it fails where the plain "--version" succeeds.
    for (const Case& c : {Case{{"--version"}, 0, {}}, Case{{"--help"}, 0, {}}, Case{{}, 1, missing},
                          Case{{"-qm", path("a.pdf"), "-o", path("out.pdf")}, 1, missing},
                          Case{{"--version", QStringLiteral("\u00e9")}, 1, missing}}) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const RunResult r = runProgram(QStringLiteral("setsid"), QStringList{alone} + c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_FALSE(QFileInfo::exists(path("out.pdf")));
}

// The command-line program runs for a launcher of its own build, or started by hand.
TEST_F(CommandLineTest, TheCommandLineProgramRefusesALauncherOfAnotherBuild)
{
    makePdf(path("a.pdf"), 2, "A");
    const QString program = QStringLiteral(FOLIOWEAVE_COMMAND_LINE_PROGRAM);
    // The command-line program is started directly, and the same file is merged twice: two pages
    // each time make the four counted at the end.
    const QStringList merge{program, "-qm", path("a.pdf"), path("a.pdf"), "-o", path("out.pdf")};
    // env sets the variable the launcher would pass, here with a version that no build has. The
    // merge must not start, even though its arguments are valid.
    const RunResult stale = runProgram(QStringLiteral("env"), QStringList{"FOLIOWEAVE_LAUNCHER_VERSION=0.0-other"} + merge);
    EXPECT_EQ(stale.exitCode, 1);
    // The message names the program with links resolved, so the expected path is made canonical as
    // well.
    EXPECT_EQ(stale.err, QStringLiteral("Folioweave: the command-line part \"%1\" is of another version; reinstall Folioweave.\n")
                             .arg(QFileInfo(program).canonicalFilePath()));
    EXPECT_FALSE(QFileInfo::exists(path("out.pdf")));

    // "-u" takes the variable out of the environment, so a value inherited from the test's own
    // surroundings cannot decide the result. Its absence counts as a start by hand.
    const RunResult byHand = runProgram(QStringLiteral("env"), QStringList{"-u", "FOLIOWEAVE_LAUNCHER_VERSION"} + merge);
    EXPECT_EQ(byHand.exitCode, 0) << byHand.err.toStdString();
    EXPECT_EQ(qpdfPageCount(path("out.pdf")), 4);
}

QByteArray readFile(const QString& path)
{
    // A file that cannot be opened reads as empty.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The kind of file at path, links followed; 0 when nothing is there.
mode_t fileType(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

QStringList entriesOf(const QString& folder)
{
    // System brings in FIFOs, sockets, device nodes and broken links, and Hidden brings in dot
    // files, so a leftover temporary file would be noticed. Sorting by name lets two lists be
    // compared directly.
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

TEST_F(CommandLineTest, AnOutputThatIsNotARegularFileIsRefusedWithStatusOne)
{
    makePdf(path("a.pdf"), 1, "A");
    makePdf(path("b.pdf"), 1, "B");
    makePdf(path("R.pdf"), 3, "R");  // -qs writes R_1.pdf to R_3.pdf
    const QString made = path("made/");
    // Each case creates its special file at the output name just before the run. The link to a
    // FIFO shows that the target's kind counts, not the link's. In the split only the third output
    // is a FIFO, so all the names have to be checked before the first page is written.
    struct Case {
        const char* name;
        QStringList arguments;
        QString output;                            // the name refused
        std::function<bool(const QString&)> make;  // false: skip
    } cases[] = {
        {"merge into a FIFO", {"-qm", path("a.pdf"), path("b.pdf"), "-o", made + "fifo"}, made + "fifo", makeFifo},
        {"merge into a link to a FIFO",
         {"-qm", path("a.pdf"), path("b.pdf"), "-o", made + "null"},
         made + "null",
         [&](const QString& p) { return makeFifo(made + "target") && QFile::link(made + "target", p); }},
        {"merge into a folder",
         {"-qm", path("a.pdf"), path("b.pdf"), "-o", made + "folder"},
         made + "folder",
         [](const QString& p) { return QDir().mkdir(p); }},
        {"merge into a socket", {"-qm", path("a.pdf"), path("b.pdf"), "-o", made + "socket"}, made + "socket", makeSocket},
        {"merge into a device node",
         {"-qm", path("a.pdf"), path("b.pdf"), "-o", made + "device"},
         made + "device",
         [](const QString& p) {
             // Only the superuser may create device nodes. For others the condition is false
             // before mknod() is called, and the case is skipped.
             return geteuid() == 0 && ::mknod(QFile::encodeName(p).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
         }},
        {"merge into standard output",
         {"-qm", path("a.pdf"), path("b.pdf"), "-o", "/dev/stdout"},
         "/dev/stdout",
         [](const QString&) { return true; }},
        {"split with its last output a FIFO", {"-qs", path("R.pdf")}, path("R_3.pdf"), makeFifo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty folder and without the R_3.pdf of another case, so its
        // make() can create the name afresh.
        QDir(made).removeRecursively();
        QDir().mkpath(made);
        QFile::remove(path("R_3.pdf"));
        if (!c.make(c.output))
            continue;  // the device node needs the superuser
        // Taken after make(), so the special file itself belongs to the expected state. For the
        // split this list would show an R_1.pdf or R_2.pdf written before the refusal.
        const QStringList before = entriesOf(dir.path());
        const mode_t type = fileType(c.output);
        const RunResult r = run(c.arguments);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, c.output + " is not a regular file; choose another output file.\n");
        EXPECT_TRUE(r.out.isEmpty()) << "no console line for a refused job";
        EXPECT_EQ(entriesOf(dir.path()), before) << "nothing was written";
        // A FIFO replaced by a finished PDF would now be a regular file. Links are followed, so a
        // replaced link would show the same way.
        EXPECT_EQ(fileType(c.output), type);
    }
    EXPECT_EQ(pageLabels(path("a.pdf")), QStringList{"A1"});
    EXPECT_EQ(pageLabels(path("R.pdf")), (QStringList{"R1", "R2", "R3"}));
}

TEST_F(CommandLineTest, StandardOutputIsRefusedAlsoWhenItIsAFile)
{
    makePdf(path("a.pdf"), 1, "A");
    makePdf(path("b.pdf"), 1, "B");
    // With standard output redirected, /dev/stdout leads to a regular file, so the kind of file
    // alone would let it pass. The name has to be refused for what it stands for.
    const QString captured = path("captured.txt");
    const RunResult r = run({"-qm", path("a.pdf"), path("b.pdf"), "-o", "/dev/stdout"}, captured);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "/dev/stdout is not a regular file; choose another output file.\n");
    // Zero bytes also shows that no console line was printed for the refused job.
    EXPECT_EQ(QFileInfo(captured).size(), 0) << "the file standard output went to was not replaced";
}

TEST_F(CommandLineTest, AnOutputThatWouldReplaceAnInputIsRefusedWithStatusOne)
{
    makePdf(path("a.pdf"), 2, "A");
    makePdf(path("b.pdf"), 1, "B");
    makePdf(path("R.pdf"), 3, "R");
    QFile::link(path("b.pdf"), path("to-b.pdf"));
    // Splitting the three pages writes R_1.pdf, R_2.pdf and R_3.pdf, and the second would go
    // through this link into the file being read.
    QFile::link(path("R.pdf"), path("R_2.pdf"));  // the second output of -qs R.pdf
    // The message gives the output as it was typed and the source as a full path: the second case
    // expects "b.pdf" for one and the path in the test folder for the other.
    struct Case {
        QStringList arguments;
        QString output;
        QString source;
    } cases[] = {
        {{"-qm", path("a.pdf"), path("b.pdf"), "-o", path("a.pdf")}, path("a.pdf"), path("a.pdf")},
        {{"-qm", "a.pdf", "b.pdf", "-o", "b.pdf"}, "b.pdf", path("b.pdf")},
        {{"-qm", path("a.pdf"), path("b.pdf"), "-o", path("to-b.pdf")}, path("to-b.pdf"), path("b.pdf")},
        {{"-qs", path("R.pdf")}, path("R_2.pdf"), path("R.pdf")},
    };
    // Names and contents are taken once for the whole loop, since no case may change anything.
    const QStringList before = entriesOf(dir.path());
    const QByteArray a = readFile(path("a.pdf"));
    const QByteArray b = readFile(path("b.pdf"));
    const QByteArray report = readFile(path("R.pdf"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const RunResult r = run(c.arguments);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, c.output + " would replace " + c.source
                             + ", one of the files being read; choose another output name or folder.\n");
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_EQ(entriesOf(dir.path()), before) << "nothing was written";
        EXPECT_EQ(readFile(path("a.pdf")), a);
        EXPECT_EQ(readFile(path("b.pdf")), b);
        EXPECT_EQ(readFile(path("R.pdf")), report);
    }
}

TEST_F(CommandLineTest, ANameThatIsNotInTheLocalesEncodingIsRefusedWithStatusTwo)
{
    makePdf(path("a.pdf"), 1, "A");
    makePdf(path("b.pdf"), 1, "B");
    // "café.pdf" in Latin-1: a byte no UTF-8 text has.
    const QByteArray latin1 = QByteArrayLiteral("caf\xe9.pdf");
    // Names are joined as bytes from here on. Going through QString would lose the byte that is
    // not valid UTF-8.
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    makePdf(path("c.pdf"), 1, "C");
    // The fixture is written under a plain name first and then renamed by the system call, which
    // takes the bytes as they are.
    ASSERT_EQ(::rename(QFile::encodeName(path("c.pdf")).constData(), (folder + latin1).constData()), 0);
    // Decoded by this process, as runProgram() does with the output it is compared to.
    const QString shown = QFile::decodeName(folder + latin1);
    const QString expected = shown + " is not a valid file name in this locale; rename the file or choose another name.\n";
    struct Case {
        const char* name;
        QList<QByteArray> arguments;
        QString locale;
    } cases[] = {
        {"merge input", {"-qm", folder + latin1, QFile::encodeName(path("b.pdf")), "-o", folder + "out.pdf"}, "C.UTF-8"},
        {"merge input, C locale", {"-qm", folder + latin1, QFile::encodeName(path("b.pdf")), "-o", folder + "out.pdf"}, "C"},
        {"merge output",
         {"-qm", QFile::encodeName(path("a.pdf")), QFile::encodeName(path("b.pdf")), "-o", folder + latin1},
         "C.UTF-8"},
        {"split input", {"-qs", folder + latin1}, "C.UTF-8"},
        {"window form", {"-m", folder + latin1}, "C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set in the test's own environment for one run and removed before the checks, so later
        // cases and tests do not inherit it.
        qputenv("LC_ALL", c.locale.toLatin1());
        const QStringList before = entriesOf(dir.path());
        const QByteArray source = readFile(path("a.pdf"));
        const RunResult r = runWithBytes(c.arguments);
        qunsetenv("LC_ALL");
        EXPECT_EQ(r.exitCode, 2);
        // Like the other usage errors, this goes to standard output with status 2. The window form
        // is refused the same way, before any window is needed.
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(entriesOf(dir.path()), before) << "nothing was written, under any name";
        EXPECT_EQ(readFile(path("a.pdf")), source);
    }
}

}  // namespace
