#include "jobs/ProtectionCheck.h"

#include "engines/EngineError.h"

void requireUsableProtection(const ProtectionSettings& protection)
{
    if (protection.outputPasswordUnavailable)
        throw FolioweaveError(QStringLiteral(
            "The stored output password cannot be read: the desktop keyring is locked or not running. "
            "Unlock it, or set the password again in the Protect Documents dialog, then retry. Nothing was written."));
}
