// The command line through the real executable, on a machine without any display:
// console lines, exit statuses and the written files, page by page.

#include "support/PdfFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct RunResult {
    int exitCode = -1;
    QString out;
    QString err;
};

class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        home = dir.filePath(QStringLiteral("home"));
        QDir().mkpath(home);
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    // Runs folioweave in a new session (no controlling terminal), with no display
    // server and no platform plugin chosen, and settings of its own.
    RunResult run(const QStringList& arguments)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(dir.path());
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(QStringLiteral("setsid"), QStringList{QStringLiteral(FOLIOWEAVE_EXECUTABLE)} + arguments);
        EXPECT_TRUE(process.waitForFinished(60000)) << "folioweave did not finish";
        RunResult result;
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
    EXPECT_FALSE(QFileInfo::exists(path("out.pdf")));
}

TEST_F(CommandLineTest, RemoveEndsAtOnceWithoutOutputOrSettings)
{
    for (const QString& argument : {QStringLiteral("/remove"), QStringLiteral("  /remove \t")}) {
        const RunResult r = run({argument, "more"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(home + "/config/Tolvane/Folioweave.conf"));
}

TEST_F(CommandLineTest, QuietSplitWritesOnePageFilesBesideTheSource)
{
    makePdf(path("Report.PDF"), 12, "R");
    const RunResult r = run({"-qs", path("Report.PDF"), "ignored"});
    EXPECT_EQ(r.out, "Silent Split operation done.\n");
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    for (int n = 1; n <= 12; ++n) {
        const QString name = path(QStringLiteral("Report_%1.pdf").arg(n, 2, 10, QLatin1Char('0')));
        ASSERT_TRUE(QFileInfo::exists(name)) << name.toStdString();
        EXPECT_EQ(pageLabels(name), QStringList{QStringLiteral("R%1").arg(n)});
    }
}

TEST_F(CommandLineTest, ProtectedInputWithoutTerminalCountsAsCancelled)
{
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
    const RunResult r = run({"-qm", path("a.pdf"), path("b.pdf"), "-o", path("no-such-folder/out.pdf")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_FALSE(r.err.trimmed().isEmpty());
}

TEST_F(CommandLineTest, QuietMergeReplacesAnExistingOutput)
{
    makePdf(path("a.pdf"), 1, "A");
    makePdf(path("b.pdf"), 1, "B");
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
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(FOLIOWEAVE_EXECUTABLE)});
    ASSERT_TRUE(ldd.waitForFinished(30000));
    const QString libraries = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    ASSERT_TRUE(libraries.contains(QStringLiteral("libQt6Core"))) << libraries.toStdString();
    EXPECT_FALSE(libraries.contains(QStringLiteral("libQt6Widgets"))) << libraries.toStdString();
    EXPECT_FALSE(libraries.contains(QStringLiteral("libQt6Gui"))) << libraries.toStdString();

    makePdf(path("a.pdf"), 1, QStringLiteral("A"));
    QProcess window;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    window.setProcessEnvironment(env);
    window.start(QStringLiteral(FOLIOWEAVE_EXECUTABLE), {QStringLiteral("-m"), path("a.pdf")});
    ASSERT_TRUE(window.waitForStarted(10000));
    const QString exe = QStringLiteral("/proc/%1/exe").arg(window.processId());
    QString running;
    for (int i = 0; i < 200 && running != QStringLiteral("folioweave-window"); ++i) {
        window.waitForFinished(50);
        running = QFileInfo(QFile::symLinkTarget(exe)).fileName();
    }
    EXPECT_EQ(running, QStringLiteral("folioweave-window")) << "the window program in the started process";
    EXPECT_EQ(window.state(), QProcess::Running) << window.readAllStandardError().toStdString();
    window.kill();
    window.waitForFinished(10000);
}

TEST_F(CommandLineTest, AMissingWindowProgramIsSaidAndEndsWithStatusOne)
{
    // A copy of the program in a folder of its own has no window program beside it.
    const QString alone = path("alone/folioweave");
    ASSERT_TRUE(QDir().mkpath(path("alone")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(FOLIOWEAVE_EXECUTABLE), alone));
    QProcess process;
    process.start(alone, {});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_EQ(QString::fromLocal8Bit(process.readAllStandardError()),
              QStringLiteral("Folioweave: the window program folioweave-window is missing; reinstall Folioweave.\n"));

    process.start(alone, {QStringLiteral("--version")});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << "the command line needs no window program";
}

}  // namespace
