#pragma once

#include <QString>
#include <QVariant>

// The settings store: named values under one key of the current user's settings
// (QSettings, organisation "Tolvane", application "Folioweave"). No caching: each
// call opens the store, does its one job and closes it.

enum class RegistryRoot { CurrentUser };
inline constexpr RegistryRoot HKEY_CURRENT_USER_ROOT = RegistryRoot::CurrentUser;

extern const QString RegistryKeyPath;  // "Software\\Tolvane\\Folioweave"

enum RegistryDataType : quint8 {
    rdtExisting = 0,    // the type of the value already stored
    rdtString = 1,      // REG_SZ
    rdtExpandString = 2,// REG_EXPAND_SZ
    rdtInteger = 3,     // REG_DWORD
    rdtBinary = 4,      // REG_BINARY
};

// A text (QString) or a signed 32-bit integer (qint32); invalid when absent. Never throws.
QVariant ReadRegistryValue(RegistryRoot root, const QString& keyPath, const QString& valueName);
// Throws FolioweaveError with the system's message text when the value cannot be written.
void WriteRegistryValue(RegistryRoot root, const QString& keyPath, const QString& valueName,
                        const QVariant& value, quint8 dataType);
// Callers' conversion of a read result: integer -> decimal text, absent -> empty text.
QString registryValueText(const QVariant& value);

// The file behind the store on this platform: on Linux
// $XDG_CONFIG_HOME/Tolvane/Folioweave.conf (~/.config when the variable is unset),
// found again at every call so that it follows the environment.
QString settingsFilePath();

// Whether the last read of "outputPdfPassword" found a password stored in a protected
// form that could not be recovered now (the read then gave the empty text). Outputs
// must not be written unprotected on the strength of such a read.
bool outputPdfPasswordUnreadable();

void GetFileVersionParts(quint16& major, quint16& minor, quint16& release, quint16& build);
QString GetVersionString();
