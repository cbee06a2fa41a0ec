#pragma once

#include "base/PasswordTrouble.h"

#include <QString>

// Keeps the output password out of the settings file. The file holds only one of:
//   "keyring:v1"             the password is in the desktop keyring (Secret Service),
//                            service "Folioweave", key "outputPdfPassword";
//   "aesgcm:v1:<base64>"     the password sealed with AES-256-GCM under the user-only
//                            key file (see KeyFileCipher.h), when no keyring answers;
//   "lost:v1"                a password was kept in a damaged settings file, which was
//                            set aside when a new one was begun: it must be set again;
//   ""                       no password.
// Any other text is a plain password written by an earlier version: it is read as the
// password and replaced by a protected form at the store's next write.
namespace PasswordVault {
inline constexpr char ValueName[] = "outputPdfPassword";
inline constexpr char LostMarker[] = "lost:v1";

// The value names the vault protects (compared without regard to letter case).
bool protects(const QString& valueName);
// Whether a stored text is already in a protected form (or empty).
bool isProtectedForm(const QString& stored);
// The form to store for `plain`: the keyring when a session bus offers one and it takes
// the secret, otherwise the key file. A keyring copy that is no longer needed is removed.
// Throws FolioweaveError (never showing the password) when neither can keep it.
QString protect(const QString& plain, const QString& previousStored);

struct Recovered {
    QString plain;                                    // empty: none, or not recoverable
    PasswordTrouble trouble = PasswordTrouble::None;  // why a stored password is not in `plain`
};
// The plain password for a stored form, or why it cannot be recovered now (keyring
// locked or gone, key file missing). Never throws.
Recovered recover(const QString& stored);
// recover(stored).plain.
QString unprotect(const QString& stored);
}  // namespace PasswordVault
