// The quiet forms map only what their work needs: the keyring library (QtKeychain,
// and Qt DBus, D-Bus, systemd and gcrypt behind it) comes in through the keyring
// module, only when a password kept in the keyring is read or stored; GnuTLS only
// for a cipher (a locked file, the stored password); qpdf is part of the program.
// Seen through the dynamic loader's own record of the files it maps (LD_DEBUG=files).

#include "support/PdfFixtures.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The libraries the loader mapped while the program ran (its error output with
// LD_DEBUG=files), with settings of their own and a session bus named.
QString librariesMappedBy(const QTemporaryDir& home, const QStringList& arguments, int* exitCode)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + home.filePath("no-bus"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(home.path());
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral(FOLIOWEAVE_EXECUTABLE), arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << "folioweave did not finish";
    *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    QString mapped;
    for (const QString& line : QString::fromLocal8Bit(process.readAllStandardError()).split(QLatin1Char('\n')))
        if (line.contains(QStringLiteral("file=")))
            mapped += line + QLatin1Char('\n');
    return mapped;
}

struct QuietForm {
    const char* name;
    QStringList arguments;
    bool mapsCore;
};

void PrintTo(const QuietForm& form, std::ostream* out)
{
    *out << form.name;
}

class StartupLibraries : public ::testing::TestWithParam<QuietForm> {};

TEST_P(StartupLibraries, QuietFormsMapNoKeyringLibrary)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    makePdf(home.filePath(QStringLiteral("a.pdf")), 2, QStringLiteral("A"));
    makePdf(home.filePath(QStringLiteral("b.pdf")), 1, QStringLiteral("B"));
    int exitCode = -1;
    const QString mapped = librariesMappedBy(home, GetParam().arguments, &exitCode);
    EXPECT_EQ(exitCode, 0);
    ASSERT_TRUE(mapped.contains(QStringLiteral("libc.so"))) << "the loader's record was not read:\n" << mapped.toStdString();
    // The version is the launcher's own answer; a job needs the core.
    EXPECT_EQ(mapped.contains(QStringLiteral("libQt6Core")), GetParam().mapsCore) << mapped.toStdString();
    for (const char* library : {"libqt6keychain", "libQt6DBus", "libdbus-1", "libsystemd", "libgcrypt", "folioweave-keyring",
                                "libQt6Network", "libQt6Gui", "libgnutls", "libnettle", "libqpdf"})
        EXPECT_FALSE(mapped.contains(QString::fromLatin1(library))) << library << " was mapped";
}

INSTANTIATE_TEST_SUITE_P(Forms, StartupLibraries,
                         ::testing::Values(QuietForm{"Version", {QStringLiteral("--version")}, false},
                                           QuietForm{"QuietMerge",
                                                     {QStringLiteral("-qm"), QStringLiteral("a.pdf"), QStringLiteral("b.pdf"),
                                                      QStringLiteral("-o"), QStringLiteral("out.pdf")},
                                                     true}),
                         [](const ::testing::TestParamInfo<QuietForm>& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
