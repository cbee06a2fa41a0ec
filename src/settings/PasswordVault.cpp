/*
 * Turns the output password into text fit for the settings file and back. Storing tries the
 * keyring first and seals with the key file otherwise; reading picks the way back from the stored
 * text's form alone. Text matching no known form is taken as the password itself, so a new form
 * must be recognised in both isProtectedForm and recover.
 */
#include "settings/PasswordVault.h"

#include "settings/KeyFileCipher.h"
#include "settings/KeyringSecret.h"

namespace PasswordVault {
namespace {
const QString Key = QLatin1String(ValueName);

bool isKeyringMarker(const QString& stored)
{
    return stored == QLatin1String(KeyringSecret::Marker);
}
}  // namespace

bool protects(const QString& valueName)
{
    return valueName.compare(Key, Qt::CaseInsensitive) == 0;
}

bool isProtectedForm(const QString& stored)
{
    // The lost marker counts too, or the store's next write would seal "lost:v1" as if it were a
    // password.
    return stored.isEmpty() || isKeyringMarker(stored) || KeyFileCipher::isSealed(stored) || stored == QLatin1String(LostMarker);
}

QString protect(const QString& plain, const QString& previousStored)
{
    QString stored;
    if (!plain.isEmpty())
        stored = KeyringSecret::store(Key, plain) ? QString::fromLatin1(KeyringSecret::Marker) : KeyFileCipher::seal(plain);
    // Runs after sealing, so a throw there leaves the old keyring entry in place. A new marker
    // reuses the same key, and removing it would delete the secret just stored.
    if (isKeyringMarker(previousStored) && !isKeyringMarker(stored))
        KeyringSecret::remove(Key);
    return stored;
}

Recovered recover(const QString& stored)
{
    try {
        if (stored.isEmpty())
            return {};
        if (stored == QLatin1String(LostMarker))
            return {QString(), PasswordTrouble::LostWithDamagedFile};
        if (isKeyringMarker(stored)) {
            const std::optional<QString> secret = KeyringSecret::fetch(Key);
            // protect never stores an empty secret, so an empty answer is trouble, not "no
            // password".
            if (!secret || secret->isEmpty())
                return {QString(), PasswordTrouble::KeyringUnavailable};
            return {*secret};
        }
        if (KeyFileCipher::isSealed(stored)) {
            const std::optional<QString> opened = KeyFileCipher::open(stored);
            if (!opened || opened->isEmpty())
                return {QString(), PasswordTrouble::KeyFileUnusable};
            return {*opened};
        }
        return {stored};  // written in clear by an earlier version
    } catch (...) {
        return {QString(), isKeyringMarker(stored) ? PasswordTrouble::KeyringUnavailable : PasswordTrouble::KeyFileUnusable};
    }
}

QString unprotect(const QString& stored)
{
    return recover(stored).plain;
}

}  // namespace PasswordVault
