// The stored output password with a desktop keyring on a session bus. Each case starts
// a private bus (dbus-daemon) and, as the case needs, an unlocked, a locked or no keyring
// (gnome-keyring-daemon), then runs its checks in a child process that talks to that
// bus: the keyring library keeps its first bus connection for the life of a process.

#include "settings/IsolatedSettingsStore.h"
#include "settings/PasswordTestSupport.h"

#include "settings/KeyFileCipher.h"
#include "settings/KeyringSecret.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#ifdef __linux__
#include <signal.h>
#include <sys/prctl.h>
#endif

using PasswordTestSupport::password;
using PasswordTestSupport::reveals;

namespace {

// Each parameterised case builds a settings store and a private bus, then starts this same program
// again with the bus address and a test name in its environment. The child runs the one
// InChildProcess test of that name, writing and reading through the store and asking the keyring
// directly. Once it has ended, the parent judges its exit code and output and the files it left in
// the shared folders. The store must exist before the child's environment is copied, and both
// store and bus must outlive the child.
const QString Name = QStringLiteral("outputPdfPassword");

// ---- the private bus and keyring ---------------------------------------------------

enum class Keyring { Unlocked, Locked, Absent };

// The constructor does all the work and reports trouble through failure(), not by throwing, so
// check that before using address(). An empty failure() with Keyring::Absent means a working bus
// with no secret service on it.
class PrivateSecretService {
public:
    // Returns the first program not found on the PATH, or an empty string when all are there.
    // dbus-send is needed because the constructor polls the bus with it.
    static QString missingTool()
    {
        for (const char* tool : {"dbus-daemon", "gnome-keyring-daemon", "dbus-send"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                return QString::fromLatin1(tool);
        return {};
    }

    explicit PrivateSecretService(Keyring keyring)
    {
        QDir root(dir_.path());
        root.mkdir(QStringLiteral("runtime"));
        QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        root.mkdir(QStringLiteral("data"));
        QFile config(root.filePath(QStringLiteral("bus.conf")));
        config.open(QIODevice::WriteOnly);
        // A session bus of our own that starts no service by itself.
        config.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                    "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>\n"
                                    "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                    "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                         .arg(dir_.path())
                         .toUtf8());
        // Closing flushes the configuration, which dbus-daemon reads as soon as it starts.
        config.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // HOME and the XDG folders all point into the temporary folder, so the keyring created
        // here never mixes with the one of the user who runs the tests. Without the display
        // variables the daemons have no desktop on which to open a prompt.
        env.insert(QStringLiteral("HOME"), dir_.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("data")));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));

        // With --nofork the daemon stays the direct child of bus_, so the destructor can stop it.
        // The configuration names only a folder for the socket, so the full address is known once
        // the daemon prints it on standard output.
        startDaemon(bus_, env, QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--nofork"), QStringLiteral("--config-file=") + config.fileName(),
                     QStringLiteral("--print-address=1")});
        if (!bus_.waitForReadyRead(10000)) {
            failure_ = QStringLiteral("dbus-daemon gave no address");
            return;
        }
        // readLine keeps the line end, which must not become part of the address.
        address_ = QString::fromUtf8(bus_.readLine()).trimmed();
        if (keyring == Keyring::Absent)
            return;

        // Can be set only now, because the address did not exist when the bus was started.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
        QStringList arguments{QStringLiteral("--foreground"), QStringLiteral("--components=secrets")};
        if (keyring == Keyring::Unlocked)
            arguments << QStringLiteral("--unlock");  // creates and unlocks "login" with the password on stdin
        startDaemon(keyring_, env, QStringLiteral("gnome-keyring-daemon"), arguments);
        if (keyring == Keyring::Unlocked) {
            keyring_.write("keyring-login-for-tests");
            keyring_.waitForBytesWritten(10000);  // no event loop runs here to send it
        }
        // End of input marks the end of the password for --unlock. A locked keyring gets an empty
        // input.
        keyring_.closeWriteChannel();

        // Ready once the service is on the bus (and, unlocked, has its default collection).
        for (int attempt = 0; attempt < 200; ++attempt) {
            // This question goes to the bus itself, so it gets an answer even before the keyring
            // has registered its name.
            const bool owned =
                busCall({QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                         QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:org.freedesktop.secrets")})
                    .contains("boolean true");
            // ReadAlias answers with the path "/" while there is no default collection, so
            // "/collection/" shows that one exists. Nothing creates a collection for the locked
            // keyring, so there the name alone has to do.
            const bool ready =
                owned
                && (keyring != Keyring::Unlocked
                    || busCall({QStringLiteral("--dest=org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                                QStringLiteral("org.freedesktop.Secret.Service.ReadAlias"), QStringLiteral("string:default")})
                           .contains("/collection/"));
            if (ready)
                return;
            if (keyring_.state() == QProcess::NotRunning)
                break;
            // 200 attempts with 50 ms between them give the daemon at least 10 seconds, plus the
            // time the dbus-send runs take.
            QThread::msleep(50);
        }
        failure_ = QStringLiteral("gnome-keyring-daemon did not come up: ") + QString::fromUtf8(keyring_.readAll());
    }

    ~PrivateSecretService()
    {
        // The keyring goes first, while the bus it is connected to still runs.
        for (QProcess* daemon : {&keyring_, &bus_}) {
            if (daemon->state() == QProcess::NotRunning)
                continue;
            daemon->terminate();  // our own child, by its process id
            if (!daemon->waitForFinished(5000)) {
                daemon->kill();
                // Waits again after the kill, so the process is gone before its QProcess and the
                // temporary folder are destroyed.
                daemon->waitForFinished(5000);
            }
        }
    }

    QString failure() const { return failure_; }
    QString address() const { return address_; }

private:
    static void startDaemon(QProcess& process, const QProcessEnvironment& env, const QString& program,
                            const QStringList& arguments)
    {
        process.setProcessEnvironment(env);
        // Keeps error output apart from standard output, where the first line of dbus-daemon has
        // to be the address.
        process.setProcessChannelMode(QProcess::SeparateChannels);
#ifdef __linux__
        // Should this test program die, its daemons go with it.
        process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
        process.start(program, arguments);
        // The result is not used here. A daemon that did not start shows up in the constructor, as
        // a missing address or a name that never appears.
        process.waitForStarted(10000);
    }

    // --print-reply makes dbus-send wait for the answer and print it. A failed call leaves
    // standard output without the expected text, so the polling loop takes it as "not yet".
    QByteArray busCall(const QStringList& call) const
    {
        QProcess send;
        send.start(QStringLiteral("dbus-send"),
                   QStringList{QStringLiteral("--bus=") + address_, QStringLiteral("--print-reply")} + call);
        send.waitForFinished(10000);
        return send.readAllStandardOutput();
    }

    // Declared first and so destroyed last: the folder with the socket and the keyring files
    // outlives both process objects.
    QTemporaryDir dir_;
    QProcess bus_, keyring_;
    QString address_;
    QString failure_;
};

// ---- parent side: one case per scenario --------------------------------------------

struct KeyringCase {
    // Must be the exact name of a test in the InChildProcess suite. It also becomes part of the
    // case's name.
    const char* childTest;
    Keyring keyring;
    bool passwordInKeyring;  // else in the key file
};

// GoogleTest finds this overload by the argument's type. Without it, a failing case would show the
// struct as raw bytes.
void PrintTo(const KeyringCase& c, std::ostream* out)
{
    *out << c.childTest;
}

class PasswordWithSessionBus : public ::testing::TestWithParam<KeyringCase> {};

TEST_P(PasswordWithSessionBus, IsNeverStoredInClear)
{
    const QString missing = PrivateSecretService::missingTool();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed (scripts/install-deps installs it)";
    const KeyringCase& c = GetParam();
    IsolatedSettingsStore store;  // the child inherits its folders
    // Declared after the store, so the daemons stop before the store's folders go and the
    // environment is restored.
    PrivateSecretService service(c.keyring);
    ASSERT_TRUE(service.failure().isEmpty()) << service.failure().toStdString();

    // Copied after the store was built, so it carries the store's XDG folders. The bus address
    // goes only into this copy, and the parent's own environment still names no bus.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), service.address());
    env.insert(QStringLiteral("FOLIOWEAVE_TEST_CHILD"), QString::fromLatin1(c.childTest));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    // KeyringHoldsThePassword asks the keyring directly twice, for up to 30 seconds each time, so
    // the limit has to lie well above 60 seconds.
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_FALSE(output.contains(QStringLiteral("Quartz")));  // the child never prints the password
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // Exit code 0 alone is not enough, as a run that matched no test or skipped its test also
    // returns it. This line proves that exactly one test ran and passed.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();

    EXPECT_FALSE(reveals(store.fileText(), password()));
    // Checked both ways: a key file must exist after a fallback, and must not exist when the
    // keyring was used, even if the password was cleared or never found.
    EXPECT_EQ(QFileInfo::exists(store.keyFile()), !c.passwordInKeyring);
}

INSTANTIATE_TEST_SUITE_P(Keyrings, PasswordWithSessionBus,
                         ::testing::Values(KeyringCase{"KeyringHoldsThePassword", Keyring::Unlocked, true},
                                           KeyringCase{"PlainValueMovesIntoTheKeyring", Keyring::Unlocked, true},
                                           KeyringCase{"ClearingThePasswordRemovesItFromTheKeyring", Keyring::Unlocked, true},
                                           KeyringCase{"KeyringMarkerWithoutAnEntryReadsEmpty", Keyring::Unlocked, true},
                                           KeyringCase{"RefusingKeyringFallsBackToTheKeyFile", Keyring::Locked, false},
                                           KeyringCase{"MissingKeyringModuleFallsBackToTheKeyFile", Keyring::Unlocked, false},
                                           KeyringCase{"KeyringModuleOfAnotherVersionIsRefused", Keyring::Unlocked, false},
                                           KeyringCase{"RefusingKeyringFallsBackToTheKeyFile", Keyring::Absent, false}),
                         [](const ::testing::TestParamInfo<KeyringCase>& testInfo) {
                             // RefusingKeyringFallsBackToTheKeyFile is listed twice, so the
                             // keyring's state goes in front to keep the names unique:
                             // "Locked_..." and "NoKeyring_...".
                             const char* kind = testInfo.param.keyring == Keyring::Unlocked ? "Unlocked"
                                                : testInfo.param.keyring == Keyring::Locked ? "Locked"
                                                                                            : "NoKeyring";
                             return std::string(kind) + "_" + testInfo.param.childTest;
                         });

// ---- child side ----------------------------------------------------------------------

// What the keyring itself holds, asked directly (not through the settings store).
struct KeyringEntry {
    QKeychain::Error error = QKeychain::OtherError;
    QString text;
};

// Turns the asynchronous job into a blocking call by running a local event loop until the job
// finishes or 30 seconds have passed.
KeyringEntry keyringEntry()
{
    QKeychain::ReadPasswordJob job(QStringLiteral("Folioweave"));
    // The job lives on the stack, so it must not delete itself when it finishes.
    job.setAutoDelete(false);
    job.setKey(Name);
    QEventLoop loop;
    // Connected before start(), so the finished signal cannot be missed.
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    return {job.error(), job.textData()};
}

QString storedForm()
{
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    return settings.value(Name).toString();
}

QByteArray settingsText()
{
    QFile file(settingsFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether the program's keyring module is mapped into this process.
bool keyringModuleMapped()
{
    // On Linux this file lists the path of each file mapped into the process, so a loaded module
    // appears there under its file name.
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;  // cannot tell: counts as not mapped, so the check fails
    return maps.readAll().contains(QFile::encodeName(KeyringSecret::keyringModuleFileName()));
}

TEST(InChildProcess, KeyringHoldsThePassword)
{
    // Has to come before the first write, which loads the module. It means something only because
    // the child is a fresh process.
    EXPECT_FALSE(keyringModuleMapped()) << "the module is loaded only when the keyring is asked";
    IsolatedSettingsStore::write(Name, password());
    EXPECT_TRUE(keyringModuleMapped()) << "the keyring is reached through the module";
    EXPECT_EQ(storedForm(), QStringLiteral("keyring:v1"));
    EXPECT_FALSE(reveals(settingsText(), password()));
    EXPECT_FALSE(QFileInfo::exists(KeyFileCipher::keyFilePath()));
    EXPECT_TRUE(IsolatedSettingsStore::read(Name) == password());
    // Asked without the store, since the store's own read could succeed even if the password were
    // kept somewhere else.
    const KeyringEntry entry = keyringEntry();
    EXPECT_EQ(entry.error, QKeychain::NoError);
    EXPECT_TRUE(entry.text == password());

    // A second password replaces the first in the keyring.
    IsolatedSettingsStore::write(Name, QStringLiteral("second"));
    EXPECT_TRUE(IsolatedSettingsStore::read(Name) == QStringLiteral("second"));
    EXPECT_TRUE(keyringEntry().text == QStringLiteral("second"));
}

TEST(InChildProcess, PlainValueMovesIntoTheKeyring)
{
    {
        // The scope ends before the read, so that the QSettings destructor has written the plain
        // value to the file.
        QSettings legacy(settingsFilePath(), QSettings::IniFormat);
        legacy.setValue(Name, password());
    }
    EXPECT_TRUE(IsolatedSettingsStore::read(Name) == password());
    // The write of another setting moves the password: the marker replaces the plain text, and the
    // keyring then holds the value.
    IsolatedSettingsStore::write(QStringLiteral("Language"), QStringLiteral("English"));
    EXPECT_EQ(storedForm(), QStringLiteral("keyring:v1"));
    EXPECT_FALSE(reveals(settingsText(), password()));
    EXPECT_TRUE(IsolatedSettingsStore::read(Name) == password());
    EXPECT_TRUE(keyringEntry().text == password());
}

TEST(InChildProcess, ClearingThePasswordRemovesItFromTheKeyring)
{
    IsolatedSettingsStore::write(Name, password());
    // Makes sure there is an entry to remove. Without this, EntryNotFound at the end would prove
    // nothing.
    ASSERT_EQ(keyringEntry().error, QKeychain::NoError);
    IsolatedSettingsStore::write(Name, QString());
    EXPECT_EQ(storedForm(), QString());
    EXPECT_EQ(IsolatedSettingsStore::read(Name), QString());
    // The entry itself must be gone. One left behind with an empty text would give NoError.
    EXPECT_EQ(keyringEntry().error, QKeychain::EntryNotFound);
}

TEST(InChildProcess, KeyringMarkerWithoutAnEntryReadsEmpty)
{
    {
        QSettings settings(settingsFilePath(), QSettings::IniFormat);
        // Sets the marker by hand while the fresh keyring holds no entry, so the settings file
        // promises a password that cannot be found.
        settings.setValue(Name, QStringLiteral("keyring:v1"));
    }
    EXPECT_EQ(IsolatedSettingsStore::read(Name), QString());
    EXPECT_TRUE(outputPdfPasswordUnreadable()) << "a stored password that cannot be read back is told apart";
    // An ordinary setting that is empty reads as an empty string too, but it must not reset the
    // answer about the password.
    EXPECT_EQ(IsolatedSettingsStore::read(QStringLiteral("watermarkPath")), QString());
    EXPECT_TRUE(outputPdfPasswordUnreadable()) << "only a read of the password itself changes the answer";
}

// Run once with a locked keyring and once with none on the bus. The outcome must be the same: a
// sealed text in the settings file and a key file only its owner can use.
TEST(InChildProcess, RefusingKeyringFallsBackToTheKeyFile)
{
    IsolatedSettingsStore::write(Name, password());
    EXPECT_TRUE(storedForm().startsWith(QStringLiteral("aesgcm:v1:")));
    EXPECT_FALSE(reveals(settingsText(), password()));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(KeyFileCipher::keyFilePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(IsolatedSettingsStore::read(Name) == password());
}

// Without a usable module the keyring counts as absent: the password goes to the
// key file, and the error output says why once.
void expectKeyFileFallbackWithModuleIn(const QString& folder)
{
    // Set before the first write, because that is when the module would be loaded.
    KeyringSecret::setModuleFolderForTesting(folder);
    IsolatedSettingsStore::write(Name, password());
    EXPECT_TRUE(storedForm().startsWith(QStringLiteral("aesgcm:v1:")));
    EXPECT_FALSE(reveals(settingsText(), password()));
    EXPECT_TRUE(IsolatedSettingsStore::read(Name) == password());
    // The keyring is unlocked in these cases and is asked here without the program's module, so
    // EntryNotFound is a real answer and not a failed connection.
    EXPECT_EQ(keyringEntry().error, QKeychain::EntryNotFound) << "nothing reached the keyring";
    KeyringSecret::setModuleFolderForTesting(QString());
}

TEST(InChildProcess, MissingKeyringModuleFallsBackToTheKeyFile)
{
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    expectKeyFileFallbackWithModuleIn(empty.path());
}

TEST(InChildProcess, KeyringModuleOfAnotherVersionIsRefused)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Copied under the very file name the program looks for, so the module is found and has to be
    // refused for what it is. The previous test covers a folder with no such file.
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(STALE_KEYRING_MODULE), QDir(folder.path()).filePath(KeyringSecret::keyringModuleFileName())));
    expectKeyFileFallbackWithModuleIn(folder.path());
}

}  // namespace
