#pragma once

#include <QString>

// Keeps the output password out of the settings file. The file holds only one of:
//   "keyring:v1"             the password is in the desktop keyring (Secret Service),
//                            service "Folioweave", key "outputPdfPassword";
//   "aesgcm:v1:<base64>"     the password sealed with AES-256-GCM under the user-only
//                            key file (see KeyFileCipher.h), when no keyring answers;
//   ""                       no password.
// Any other text is a plain password written by an earlier version: it is read as the
// password and replaced by a protected form at the store's next write.
namespace PasswordVault {
inline constexpr char ValueName[] = "outputPdfPassword";

// The value names the vault protects (compared without regard to letter case).
bool protects(const QString& valueName);
// Whether a stored text is already in a protected form (or empty).
bool isProtectedForm(const QString& stored);
// The form to store for `plain`: the keyring when a session bus offers one and it takes
// the secret, otherwise the key file. A keyring copy that is no longer needed is removed.
// Throws FolioweaveError (never showing the password) when neither can keep it.
QString protect(const QString& plain, const QString& previousStored);
// The plain password for a stored form; empty when it cannot be recovered (keyring locked
// or gone, key file missing). Never throws.
QString unprotect(const QString& stored);
}  // namespace PasswordVault
