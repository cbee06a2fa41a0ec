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
    return stored.isEmpty() || isKeyringMarker(stored) || KeyFileCipher::isSealed(stored);
}

QString protect(const QString& plain, const QString& previousStored)
{
    QString stored;
    if (!plain.isEmpty())
        stored = KeyringSecret::store(Key, plain) ? QString::fromLatin1(KeyringSecret::Marker)
                                                  : KeyFileCipher::seal(plain);
    if (isKeyringMarker(previousStored) && !isKeyringMarker(stored))
        KeyringSecret::remove(Key);
    return stored;
}

QString unprotect(const QString& stored)
{
    try {
        if (stored.isEmpty())
            return {};
        if (isKeyringMarker(stored))
            return KeyringSecret::fetch(Key).value_or(QString());
        if (KeyFileCipher::isSealed(stored))
            return KeyFileCipher::open(stored).value_or(QString());
        return stored;  // written in clear by an earlier version
    } catch (...) {
        return {};
    }
}

}  // namespace PasswordVault
