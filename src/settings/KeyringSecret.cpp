#include "settings/KeyringSecret.h"

#include "base/ProgramFolders.h"
#include "settings/KeyringAccess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QThread>

#include <cstdio>

// FOLIOWEAVE_KEYRING_MODULE_FILE: the keyring module's file name, from the build.

namespace KeyringSecret {
namespace {

const QString Service = QStringLiteral("Folioweave");
// A read happens at start-up: short. A write follows the user's OK and may have to
// wait for the keyring's own unlock question.
constexpr int ReadTimeoutMs = 5000;
constexpr int WriteTimeoutMs = 20000;

bool timedOut = false;

// The module's access, loaded on first use and kept for the life of the process;
// null when it cannot be used (the keyring then counts as absent, and the password
// goes to the key file as with a desktop that has none).
const keyring::Access* loadedAccess = nullptr;
bool loadTried = false;
QString testFolder;

const keyring::Access* loadFrom(const QString& path, QString* why)
{
    QLibrary library(path);
    if (!library.load()) {
        *why = library.errorString();
        return nullptr;
    }
    const auto version = reinterpret_cast<keyring::VersionFunction>(library.resolve(keyring::versionSymbol));
    const auto access = reinterpret_cast<keyring::AccessFunction>(library.resolve(keyring::accessSymbol));
    if (!version || !access) {
        library.unload();
        *why = QStringLiteral("it is no keyring module of this program");
        return nullptr;
    }
    if (const int found = version(); found != keyring::interfaceVersion) {
        library.unload();
        *why = QStringLiteral("it was built for interface version %1, this program needs version %2")
                   .arg(found)
                   .arg(keyring::interfaceVersion);
        return nullptr;
    }
    const keyring::Access* result = access();
    if (!result)
        *why = QStringLiteral("it gave no keyring access");
    return result;  // the library stays loaded: QLibrary's destructor does not unload it
}

const keyring::Access* access()
{
    if (loadTried)
        return loadedAccess;
    loadTried = true;
    const QString name = keyringModuleFileName();
    const QStringList folders = testFolder.isEmpty() ? programPartFolders() : QStringList{testFolder};
    QString why = QStringLiteral("not found");
    QString module = name;
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(name);
        if (!QFileInfo::exists(path))
            continue;
        module = QDir::toNativeSeparators(path);
        loadedAccess = loadFrom(path, &why);
        break;
    }
    if (!loadedAccess)
        std::fprintf(stderr, "%s\n",
                     qPrintable(QStringLiteral("The keyring cannot be used: the keyring module \"%1\" could not be loaded (%2). "
                                               "Reinstall the program to use the keyring.")
                                    .arg(module, why)));
    return loadedAccess;
}

// The keyring's answer; a time-out leaves the keyring alone for the rest of the run.
bool answered(keyring::Outcome outcome)
{
    if (outcome == keyring::Outcome::TimedOut)
        timedOut = true;
    return outcome == keyring::Outcome::Done;
}

}  // namespace

bool available()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread() && !timedOut
           && !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

bool store(const QString& key, const QString& secret)
{
    if (!available())
        return false;
    const keyring::Access* keyring = access();
    return keyring && answered(keyring->store(Service, key, secret, WriteTimeoutMs));
}

std::optional<QString> fetch(const QString& key)
{
    if (!available())
        return std::nullopt;
    const keyring::Access* keyring = access();
    QString secret;
    if (!keyring || !answered(keyring->fetch(Service, key, ReadTimeoutMs, &secret)))
        return std::nullopt;
    return secret;
}

void remove(const QString& key)
{
    if (!available())
        return;
    if (const keyring::Access* keyring = access())
        answered(keyring->remove(Service, key, ReadTimeoutMs));
}

QString keyringModuleFileName()
{
    return QStringLiteral(FOLIOWEAVE_KEYRING_MODULE_FILE);
}

void setModuleFolderForTesting(const QString& folder)
{
    testFolder = folder;
    loadTried = false;
    loadedAccess = nullptr;
}

}  // namespace KeyringSecret
