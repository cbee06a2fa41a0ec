#pragma once

#include "base/PasswordTrouble.h"

#include <QString>
#include <QVariant>

// The settings store: named values under one key of the current user's settings
// (QSettings, organisation "Tolvane", application "Folioweave"). No caching: each
// call opens the store, does its one job and closes it.

enum class RegistryRoot { CurrentUser };
inline constexpr RegistryRoot HKEY_CURRENT_USER_ROOT = RegistryRoot::CurrentUser;

extern const QString RegistryKeyPath;  // "Software\\Tolvane\\Folioweave"

enum RegistryDataType : quint8 {
    rdtExisting = 0,      // the type of the value already stored
    rdtString = 1,        // REG_SZ
    rdtExpandString = 2,  // REG_EXPAND_SZ
    rdtInteger = 3,       // REG_DWORD
    rdtBinary = 4,        // REG_BINARY
};

// A text (QString) or a signed 32-bit integer (qint32); invalid when absent. Never throws.
QVariant ReadRegistryValue(RegistryRoot root, const QString& keyPath, const QString& valueName);
// Throws FolioweaveError with the system's message text when the value cannot be written
// (an unreadable file is never replaced). A damaged file, or one of another layout, is
// kept beside as "<file>.bak" and a new one begun with every value that could be read.
void WriteRegistryValue(RegistryRoot root, const QString& keyPath, const QString& valueName, const QVariant& value,
                        quint8 dataType);
// Callers' conversion of a read result: integer -> decimal text, absent -> empty text.
QString registryValueText(const QVariant& value);

// The file behind the store on this platform: on Linux
// $XDG_CONFIG_HOME/Tolvane/Folioweave.conf (~/.config when the variable is unset),
// found again at every call so that it follows the environment.
QString settingsFilePath();

// Why the last read of "outputPdfPassword" found a password stored that it could not
// give back (the read then gave the empty text); None when there was none or it was read.
// Outputs must not be written unprotected on the strength of such a read.
PasswordTrouble outputPdfPasswordTrouble();
// outputPdfPasswordTrouble() != PasswordTrouble::None.
bool outputPdfPasswordUnreadable();

// The settings file is there but cannot be read whole: damaged, unreadable, or laid
// out by another version. Reads still give what can be read.
bool settingsFileNeedsMending();
// WriteRegistryValue for the values the program writes by itself (the language it
// starts in): a settings file that needs mending is left exactly as it is, since it
// changes only when the user sets a value; returns false then.
bool WriteRegistryValueIfSound(RegistryRoot root, const QString& keyPath, const QString& valueName, const QVariant& value,
                               quint8 dataType);

void GetFileVersionParts(quint16& major, quint16& minor, quint16& release, quint16& build);
QString GetVersionString();
