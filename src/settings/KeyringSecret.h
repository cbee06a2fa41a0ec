#pragma once

#include <QString>
#include <optional>

// The stored password in the desktop's keyring (Secret Service, through QtKeychain in
// the keyring module, settings/KeyringAccess.h, loaded the first time the keyring is
// asked), under the service "Folioweave". QtKeychain works asynchronously; these calls wait
// for it in a local event loop, never longer than a fixed time, so that a locked,
// absent or silent keyring cannot hold up the program. After one such time-out the
// keyring is left alone for the rest of the run.
namespace KeyringSecret {
// What the settings file holds when the password is in the keyring.
inline constexpr char Marker[] = "keyring:v1";

// A keyring may be asked: there is an application object, a session bus is named
// (DBUS_SESSION_BUS_ADDRESS) and the keyring has not timed out during this run.
bool available();
// True when the keyring now holds `secret` under `key`.
bool store(const QString& key, const QString& secret);
// The secret, or nothing when the keyring has none or does not answer.
std::optional<QString> fetch(const QString& key);
// Forgets the secret (best effort).
void remove(const QString& key);

// The module's file name ("folioweave-keyring.so"). It is looked for beside the
// running program (the build tree), then in its private folder (lib/folioweave).
// One that is missing or of another interface version is named on the error
// output once, and the keyring then counts as absent.
QString keyringModuleFileName();
// For tests: look for the module in this folder only, afresh; empty goes back to
// the usual search.
void setModuleFolderForTesting(const QString& folder);
}  // namespace KeyringSecret
