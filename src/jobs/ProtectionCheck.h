#pragma once

#include "engines/pdf/OutputProtection.h"

#include <QString>

// Throws FolioweaveError, before anything is written, when the output password the
// user stored cannot be read back now: an output must never go out unprotected
// because the keyring happened to be locked or the settings file was damaged.
void requireUsableProtection(const ProtectionSettings& protection);

// The message of that refusal: the reason below, then that nothing was written.
// Empty for PasswordTrouble::None.
QString passwordTroubleMessage(PasswordTrouble trouble);

// What keeps the password from being read, and how to mend it; the refusal without its
// closing sentence, also shown on the main window's padlock. Empty for PasswordTrouble::None.
QString passwordTroubleReason(PasswordTrouble trouble);
