#pragma once

// File permissions that bind the superuser too. The tests of unreadable files and
// read-only folders run as root as well (CI runs as root): while a
// PermissionsBinding lives, the calling thread's capabilities to pass over
// permission bits (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) are lowered from its
// effective set, and raised again when it ends. Root then meets the owner's bits of
// its own files like any user. For a user without those capabilities it changes
// nothing.
//
// Threads started meanwhile inherit the lowered set. A process started from the
// thread keeps it across exec only with keepPermissionsBindingInChild() in its
// child-process modifier (exec gives root every capability back otherwise).

#include <QString>

class PermissionsBinding {
public:
    PermissionsBinding();
    ~PermissionsBinding();
    PermissionsBinding(const PermissionsBinding&) = delete;
    PermissionsBinding& operator=(const PermissionsBinding&) = delete;

    // Whether permission bits now bind this thread, as tried on a file of its own;
    // why() says what failed when they do not.
    bool holds() const { return holds_; }
    QString why() const { return why_; }

private:
    bool lowered_ = false;
    bool holds_ = false;
    QString why_;
};

// For QProcess::setChildProcessModifier: when the forking thread is bound, drops
// the two capabilities from the child's bounding set so that the program it runs
// is bound too. Only async-signal-safe calls.
void keepPermissionsBindingInChild();
