/*
 * Stops a job whose stored output password cannot be read, and words the refusal. The check looks
 * at the trouble recorded in the protection settings; the message is the reason for that trouble
 * plus a closing sentence. The reason can also be asked for alone, and for an unreadable settings
 * file it probes the file again to name the cause.
 */
#include "jobs/ProtectionCheck.h"

#include "base/EngineError.h"
#include "settings/KeyFileCipher.h"
#include "settings/RegistryAccess.h"
#include "settings/SystemErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace {

const QString Opening = QStringLiteral("The stored output password cannot be read: ");
const QString SetAgain = QStringLiteral("Set the password again in the Protect Documents dialog, then retry.");

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The system's reason the settings file cannot be read ("Is a directory", "Permission denied").
QString whyUnreadable(const QString& file)
{
    // Answered before any open is tried, so a folder in the file's place gets the system's own
    // wording for EISDIR.
    if (QFileInfo(file).isDir())
        return SystemErrorText::forErrno(EISDIR);
    QFile in(file);
    // Cleared first, since a value left by an earlier call would otherwise pass for the cause of
    // this open failing. If it is still 0 after a failed open, Qt's own error text is used below.
    errno = 0;
    if (!in.open(QIODevice::ReadOnly) && errno != 0)
        return SystemErrorText::forErrno(errno);
    return in.errorString();
}

}  // namespace

QString passwordTroubleReason(PasswordTrouble trouble)
{
    const QString settings = shown(settingsFilePath());
    switch (trouble) {
    case PasswordTrouble::None: return {};
    case PasswordTrouble::KeyringUnavailable:
        return Opening
               + QStringLiteral("the desktop keyring is locked or not running. "
                                "Unlock it, or set the password again in the Protect Documents dialog, then retry.");
    case PasswordTrouble::KeyFileUnusable:
        return Opening + QStringLiteral("its key file %1 is missing or damaged. ").arg(shown(KeyFileCipher::keyFilePath()))
               + SetAgain;
    case PasswordTrouble::WrongValueType:
        return Opening + QStringLiteral("the settings file %1 holds it as a value of another type than text. ").arg(settings)
               + SetAgain;
    case PasswordTrouble::SettingsFileDamaged:
        return Opening
               + QStringLiteral("the settings file %1 is damaged and may hold it. "
                                "Set the password again in the Protect Documents dialog (the damaged file "
                                "is then kept as %1.bak), then retry.")
                     .arg(settings);
    case PasswordTrouble::SettingsFileUnreadable:
        // Both values go in through one arg call, so a "%2" that happens to be in the path is not
        // replaced by the reason. The probe gets the plain path, not the one converted for
        // display.
        return Opening
               + QStringLiteral("the settings file %1 cannot be read (%2). Make it a readable file again and "
                                "retry, or remove it and set the password again in the Protect Documents dialog.")
                     .arg(settings, whyUnreadable(settingsFilePath()));
    case PasswordTrouble::SettingsFileOfOtherVersion:
        return Opening
               + QStringLiteral("the settings file %1 was written by another version of Folioweave. "
                                "Set the password again in the Protect Documents dialog (that file is then "
                                "kept as %1.bak), then retry.")
                     .arg(settings);
    case PasswordTrouble::LostWithDamagedFile:
        return Opening + QStringLiteral("it was kept in a damaged settings file, now set aside as %1.bak. ").arg(settings)
               + SetAgain;
    }
    // Reached only by a value that matches no case above.
    return {};
}

QString passwordTroubleMessage(PasswordTrouble trouble)
{
    // Without this early return, None would yield the closing sentence on its own.
    if (trouble == PasswordTrouble::None)
        return {};
    return passwordTroubleReason(trouble) + QStringLiteral(" Nothing was written.");
}

// Returns silently when no trouble is recorded. The split job calls it before it opens the source.
void requireUsableProtection(const ProtectionSettings& protection)
{
    if (protection.outputPasswordTrouble != PasswordTrouble::None)
        throw FolioweaveError(passwordTroubleMessage(protection.outputPasswordTrouble));
}
