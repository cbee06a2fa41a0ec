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

}  // namespace
