#pragma once

#include "engines/OutputProtection.h"

// Throws FolioweaveError, before anything is written, when the output password the
// user stored cannot be read back now: an output must never go out unprotected
// because the keyring happened to be locked.
void requireUsableProtection(const ProtectionSettings& protection);
