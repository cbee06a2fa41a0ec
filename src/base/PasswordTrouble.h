#pragma once

// Why an output password that was stored cannot be read back now. While there is one,
// every job refuses to write: an output must never go out unprotected because the
// store could not give the password back.
enum class PasswordTrouble {
    None,                        // no password stored, or it was read
    KeyringUnavailable,          // kept in the desktop keyring, which does not give it
    KeyFileUnusable,             // sealed under the key file, which is missing or not its key
    WrongValueType,              // the settings file holds it as something other than text
    SettingsFileDamaged,         // the settings file is damaged where it may have been kept
    SettingsFileUnreadable,      // the settings file cannot be read at all
    SettingsFileOfOtherVersion,  // the settings file was laid out by another version
    LostWithDamagedFile,         // it was in a damaged settings file that has since been set aside
};
