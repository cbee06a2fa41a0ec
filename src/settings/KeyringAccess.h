#pragma once

// What the keyring module offers the core: storing, reading and forgetting one
// secret in the desktop's keyring (Secret Service, through QtKeychain). The module
// is the only part of the program that links QtKeychain and with it Qt DBus, D-Bus,
// glib's secret library and systemd's, so a run that never touches the keyring
// (every quiet run without a password kept there) maps none of them. Only Qt Core
// types cross the boundary and no exception does.
//
// The module exports two C functions under the names below: one giving the
// interface version it was built with (a module of another version is refused),
// and one giving the process-wide keyring access.

#include <QString>

namespace keyring {

// Raised whenever a declaration in this file changes in a way the other side sees.
inline constexpr int interfaceVersion = 1;

inline constexpr char versionSymbol[] = "folioweaveKeyringInterfaceVersion";
inline constexpr char accessSymbol[] = "folioweaveKeyring";

enum class Outcome {
    Done,      // the keyring answered and did it
    Failed,    // the keyring answered with an error (no such entry, refused, locked)
    TimedOut,  // no answer within the time given; the job is left to end by itself
};

// Each call waits for the keyring in a local event loop of the calling (main)
// thread, never longer than timeoutMs.
class Access {
public:
    virtual Outcome store(const QString& service, const QString& key, const QString& secret, int timeoutMs) const = 0;
    // *secret is set only when the outcome is Done.
    virtual Outcome fetch(const QString& service, const QString& key, int timeoutMs, QString* secret) const = 0;
    virtual Outcome remove(const QString& service, const QString& key, int timeoutMs) const = 0;

protected:
    ~Access() = default;
};

using VersionFunction = int (*)();
using AccessFunction = const Access* (*)();

}  // namespace keyring
