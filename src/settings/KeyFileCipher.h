#pragma once

#include <QString>
#include <optional>

// The stored password's protection when no keyring is at hand: AES-256-GCM under a
// random 32-byte key kept in a file only the user can read (mode 0600, folder 0700)
// in the user's data folder, apart from the settings file, so that a copy of the
// settings alone does not reveal the password.
//
// Sealed form: "aesgcm:v1:" + base64(nonce[12] | ciphertext | tag[16]); the value name
// is bound in as additional data.
namespace KeyFileCipher {
inline constexpr char Prefix[] = "aesgcm:v1:";

// <data folder>/Tolvane/Folioweave/password.key ($XDG_DATA_HOME or ~/.local/share on
// Linux). Computed from the generic data folder so that it does not depend on the
// application object's names; it is the program's AppDataLocation.
QString keyFilePath();

bool isSealed(const QString& stored);
// Creates the key file on first use. Throws FolioweaveError (system text, never the
// password) when the key cannot be made or kept.
QString seal(const QString& plain);
// The plain text, or nothing when the key is missing or the text was not sealed by it.
std::optional<QString> open(const QString& sealed);
}  // namespace KeyFileCipher
