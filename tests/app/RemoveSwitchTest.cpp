// "/remove" through the real executable: it ends the program before anything runs.

#include "settings/IsolatedSettingsStore.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Starts the built executable as a child process and judges it from outside, by its exit code, its
// output streams and the folders it leaves behind. Each test makes a fresh temporary home, hands
// it with the arguments to runProgram and checks the returned record. The config and data folders
// below that home do not exist beforehand, so finding one afterwards means it was created during
// the run.
struct ProgramRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the program with a settings folder of its own, on the offscreen platform.
ProgramRun runProgram(const QTemporaryDir& home, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without this variable the child is not pointed at the desktop's session bus.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral(FOLIOWEAVE_EXECUTABLE), arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << "the program did not end";
    ProgramRun run;
    // A crash gives no meaningful exit code, so it becomes -1, which cannot pass for the expected
    // 0.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

struct Spelling {
    const char* name;
    const char* argument;
};

// googletest finds this through the argument's namespace; printing the name keeps raw control
// characters out of the reports.
void PrintTo(const Spelling& spelling, std::ostream* out)
{
    *out << spelling.name;
}

class RemoveSwitchTest : public ::testing::TestWithParam<Spelling> {};

TEST_P(RemoveSwitchTest, EndsAtOnceWithZeroAndTouchesNothing)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The second argument shows that the switch still works when more follows it.
    const ProgramRun run = runProgram(home, {QString::fromLatin1(GetParam().argument), QStringLiteral("more")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.isEmpty()) << run.out.constData();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.constData();
    EXPECT_FALSE(QDir(home.filePath(QStringLiteral("config"))).exists()) << "no setting read or written";
    EXPECT_FALSE(QDir(home.filePath(QStringLiteral("data"))).exists());
}

// Each entry becomes one test named by its first member, so the names must be unique.
INSTANTIATE_TEST_SUITE_P(Spellings, RemoveSwitchTest,
                         ::testing::Values(Spelling{"Plain", "/remove"}, Spelling{"Blanks", "  /remove\t"},
                                           Spelling{"LineEnds", "\n/remove\r\n"},
                                           Spelling{"ControlCharacters", "\x01/remove\x7f"}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(RemoveSwitch, AnotherLetterCaseGoesOnToTheCommandLine)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const ProgramRun run = runProgram(home, {QStringLiteral("/REMOVE")});
    EXPECT_TRUE(run.out.contains("Invalid parameters, please check documentation.")) << run.out.constData();
}

}  // namespace
