// The quiet forms with a stored password that cannot be read back: every job refuses
// with the reason and writes nothing, and no run touches the settings file.

#include "settings/DamagedSettingsCases.h"
#include "support/PdfFixtures.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// folioweave in a new session (no terminal), without display, on the store's settings.
// `asUser`: the command that runs it under another user (empty: this process's user).
Outcome run(const IsolatedSettingsStore& store, const QString& workDir, const QStringList& arguments,
            const QStringList& asUser = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), store.root());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), store.configHome());
    env.insert(QStringLiteral("XDG_DATA_HOME"), store.dataHome());
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workDir);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral("setsid"), asUser + QStringList{QStringLiteral(FOLIOWEAVE_EXECUTABLE)} + arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    Outcome result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

TEST(DamagedSettingsCommandLine, EveryJobRefusesWithTheReasonAndNothingTouchesTheFile)
{
    for (const DamagedSettingsCase& c : DamagedSettings::cases()) {
        SCOPED_TRACE(c.label);
        IsolatedSettingsStore store;
        QTemporaryDir work;
        const QString a = makePdf(work.filePath("a.pdf"), 2, "A");
        const QString b = makePdf(work.filePath("b.pdf"), 1, "B");
        c.prepare(store);
        const QByteArray before = DamagedSettings::settingsBytes(store);
        const QString refusal = DamagedSettings::refusal(c.trouble, store) + QLatin1Char('\n');

        for (const char* answer : {"--version", "--help", "-h"}) {
            const Outcome r = run(store, work.path(), {QString::fromLatin1(answer)});
            EXPECT_EQ(r.exitCode, 0) << answer;
            EXPECT_EQ(DamagedSettings::settingsBytes(store), before) << answer;
        }

        const Outcome merge = run(store, work.path(), {"-qm", a, b, "-o", work.filePath("out.pdf")});
        EXPECT_EQ(merge.exitCode, 1);
        EXPECT_EQ(merge.err, refusal);
        EXPECT_EQ(merge.out, QString());
        EXPECT_FALSE(QFileInfo::exists(work.filePath("out.pdf")));

        const Outcome split = run(store, work.path(), {"-qs", a});
        EXPECT_EQ(split.exitCode, 1);
        EXPECT_EQ(split.err, refusal);
        EXPECT_EQ(QDir(work.path()).entryList({"*.pdf"}), (QStringList{"a.pdf", "b.pdf"})) << "no output written";

        EXPECT_EQ(DamagedSettings::settingsBytes(store), before) << "the start wrote nothing";
        EXPECT_FALSE(QFileInfo::exists(store.settingsFile() + ".bak"));
    }
}

TEST(DamagedSettingsCommandLine, HelpAndVersionWriteNoSetting)
{
    IsolatedSettingsStore store;
    QTemporaryDir work;
    for (const char* answer : {"--version", "--help", "-h"}) {
        EXPECT_EQ(run(store, work.path(), {QString::fromLatin1(answer)}).exitCode, 0);
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(store.settingsFile()).absolutePath())) << answer;
    }
    // The window program started by itself answers them the same way, without a window.
    const QString window = QFileInfo(QStringLiteral(FOLIOWEAVE_EXECUTABLE)).absolutePath() + "/folioweave-window";
    for (const char* answer : {"--version", "--help"}) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", store.configHome());
        env.insert("XDG_DATA_HOME", store.dataHome());
        process.setProcessEnvironment(env);
        process.start(window, {QString::fromLatin1(answer)});
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << answer;
        EXPECT_EQ(QString::fromLocal8Bit(process.readAllStandardOutput()).section('\n', 0, 0),
                  run(store, work.path(), {QString::fromLatin1(answer)}).out.section('\n', 0, 0))
            << answer;
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(store.settingsFile()).absolutePath())) << answer;
    }
}

// Permissions do not stop root: as root, the program runs without the capabilities
// that override them (setpriv), so the settings file, which only its owner may
// write and nobody may read, binds it too. It stays root, so the test's folders
// need no opening to another user, wherever the build lies.
TEST(DamagedSettingsCommandLine, ASettingsFileWithoutReadPermissionRefusesAndStaysAsItIs)
{
    QStringList asUser;
    if (::geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            GTEST_SKIP() << "running as root without setpriv";
        asUser = {setpriv, "--inh-caps=-all", "--bounding-set=-dac_override,-dac_read_search"};
    }
    IsolatedSettingsStore store;
    QTemporaryDir work;
    const QByteArray text("[General]\nLanguage=English\noutputPdfPassword=secret\n");
    store.writeFile(text);
    const QString a = makePdf(work.filePath("a.pdf"), 2, "A");
    const QString b = makePdf(work.filePath("b.pdf"), 1, "B");
    const auto everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                          | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
                          | QFileDevice::ExeOther;
    for (const QString& folder :
         {store.root(), store.configHome(), QFileInfo(store.settingsFile()).absolutePath(), store.dataHome(), work.path()})
        QFile::setPermissions(folder, everyone);
    for (const QString& input : {a, b})
        QFile::setPermissions(input, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    QFile::setPermissions(store.settingsFile(), QFileDevice::WriteOwner);

    const Outcome merge = run(store, work.path(), {"-qm", a, b, "-o", work.filePath("out.pdf")}, asUser);
    EXPECT_EQ(merge.exitCode, 1);
    EXPECT_EQ(merge.err, QStringLiteral("The stored output password cannot be read: the settings file %1 cannot be read "
                                        "(Permission denied). Make it a readable file again and retry, or remove it and "
                                        "set the password again in the Protect Documents dialog. Nothing was written.\n")
                             .arg(store.settingsFile()));
    EXPECT_FALSE(QFileInfo::exists(work.filePath("out.pdf")));
    EXPECT_EQ(run(store, work.path(), {"--version"}, asUser).exitCode, 0);
    QFile::setPermissions(store.settingsFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(store.fileText(), text);
    EXPECT_FALSE(QFileInfo::exists(store.settingsFile() + ".bak"));
}

TEST(DamagedSettingsCommandLine, APasswordStillReadableLocksTheOutputAndNoPasswordLeavesItOpen)
{
    const struct {
        const char* label;
        QByteArray text;
        QString password;  // empty: the output opens without one
    } cases[] = {
        {"a damaged line that is not the password's",
         QByteArray("[General]\nLanguage=English\noutputPdfPassword=plain-secret\nwatermarkPath=\xe9t\xe9.png\n"),
         QStringLiteral("plain-secret")},
        {"a whole file without a password", QByteArray("[General]\nLanguage=English\nwatermarkX=50\n"), QString()},
        {"a damaged file that can be told to hold no password",
         QByteArray("[General]\nLanguage=English\nwatermarkPath=\xe9t\xe9.png\n"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        IsolatedSettingsStore store;
        QTemporaryDir work;
        store.writeFile(c.text);
        const QString a = makePdf(work.filePath("a.pdf"), 2, "A");
        const QString b = makePdf(work.filePath("b.pdf"), 1, "B");
        const Outcome merge = run(store, work.path(), {"-qm", a, b, "-o", work.filePath("out.pdf")});
        EXPECT_EQ(merge.exitCode, 0) << merge.err.toStdString();
        if (!c.password.isEmpty()) {
            EXPECT_EQ(qpdfPageCount(work.filePath("out.pdf")), -1) << "locked";
        }
        EXPECT_EQ(pageLabels(work.filePath("out.pdf"), c.password), (QStringList{"A1", "A2", "B1"}));
        EXPECT_EQ(store.fileText(), c.text);
    }
}

}  // namespace
