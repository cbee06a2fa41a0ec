/*
 * Pairs each way of spoiling the settings with the trouble it must be reported as. A test creates
 * an IsolatedSettingsStore, runs a case's prepare on it and compares the reported trouble and the
 * "Language" value with the case. The same trouble, given to refusal() with that store, yields the
 * expected message with the store's own paths in it. Calling settingsBytes() before and after an
 * action shows whether the action touched the file. Use a fresh store for each case, since prepare
 * leaves its damage behind, in one case a folder where the file belongs.
 */
#pragma once

// Settings files that keep a stored output password from being read back, shared by the
// store's tests, the command line's and the window's: how to make each, why the password
// cannot be read, the refusal every job gives, and what can still be read.

#include "base/PasswordTrouble.h"
#include "settings/IsolatedSettingsStore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <functional>
#include <vector>

// The table in cases() fills these members by position, so their order must match its rows.
struct DamagedSettingsCase {
    const char* label;
    std::function<void(IsolatedSettingsStore&)> prepare;
    PasswordTrouble trouble;
    QString language;  // what "Language" still reads (empty: nothing)
};

namespace DamagedSettings {

// Stores both values through the store's write instead of as literal file text. The key file cases
// call this first and spoil the key afterwards, so the settings file itself stays whole and
// "Language" is still read.
inline void writeSealedPassword(IsolatedSettingsStore&)
{
    IsolatedSettingsStore::write(QStringLiteral("Language"), QStringLiteral("German"));
    IsolatedSettingsStore::write(QStringLiteral("outputPdfPassword"), QStringLiteral("sealed-secret"));
}

// The text is captured by value because the returned function runs long after the argument is
// gone.
inline std::function<void(IsolatedSettingsStore&)> file(QByteArray text)
{
    return [text](IsolatedSettingsStore& store) { store.writeFile(text); };
}

inline std::vector<DamagedSettingsCase> cases()
{
    // The literals need care when edited. "s\xe9" and "cret" are separate pieces because a hex
    // escape takes in every hex digit that follows, and the 'c' would become part of it. Texts
    // with NUL bytes use QByteArrayLiteral, which keeps the full length, where QByteArray built
    // from a plain literal stops at the first NUL. An empty language is expected in three rows:
    // the broken [General line, the folder and the other layout version.
    return {
        {"a byte that is not UTF-8 in the password's line",
         file(QByteArray("[General]\nLanguage=German\noutputPdfPassword=s\xe9"
                         "cret\n")),
         PasswordTrouble::SettingsFileDamaged, QStringLiteral("German")},
        {"a run of NUL bytes where a line was",
         file(QByteArrayLiteral("[General]\nLanguage=German\n\0\0\0\0\0\0\0\0\nwatermarkX=70\n")),
         PasswordTrouble::SettingsFileDamaged, QStringLiteral("German")},
        {"a NUL byte in the password's name", file(QByteArrayLiteral("[General]\nLanguage=German\noutput\0PdfPassword=secret\n")),
         PasswordTrouble::SettingsFileDamaged, QStringLiteral("German")},
        {"a section line [Extra without its bracket above the password",
         file(QByteArray("[General]\nLanguage=German\n[Extra\noutputPdfPassword=secret\n")), PasswordTrouble::SettingsFileDamaged,
         QStringLiteral("German")},
        {"the [General line without its bracket", file(QByteArray("[General\nLanguage=German\noutputPdfPassword=secret\n")),
         PasswordTrouble::SettingsFileDamaged, QString()},
        {"the settings file is a folder (unreadable, also for root)",
         [](IsolatedSettingsStore& store) { QDir().mkpath(store.settingsFile()); }, PasswordTrouble::SettingsFileUnreadable,
         QString()},
        {"the password stored as a number",
         file(QByteArray("[General]\nLanguage=German\noutputPdfPassword=1234\n\n[ValueTypes]\noutputPdfPassword=REG_DWORD\n")),
         PasswordTrouble::WrongValueType, QStringLiteral("German")},
        {"the password stored as a list of texts",
         file(QByteArray("[General]\nLanguage=German\noutputPdfPassword=a, b\n\n[ValueTypes]\noutputPdfPassword=REG_MULTI_SZ\n")),
         PasswordTrouble::WrongValueType, QStringLiteral("German")},
        {"the password stored as a rectangle", file(QByteArray("[General]\nLanguage=German\noutputPdfPassword=@Rect(1 2 3 4)\n")),
         PasswordTrouble::WrongValueType, QStringLiteral("German")},
        {"the key file missing",
         [](IsolatedSettingsStore& store) {
             writeSealedPassword(store);
             // Removed only after the password was stored, so the settings file refers to a key
             // that is gone.
             QFile::remove(store.keyFile());
         },
         PasswordTrouble::KeyFileUnusable, QStringLiteral("German")},
        {"the key file holding another key",
         [](IsolatedSettingsStore& store) {
             writeSealedPassword(store);
             // The QFile closes when the lambda returns, so the new bytes are on disk before the
             // test reads the password.
             QFile key(store.keyFile());
             key.open(QIODevice::WriteOnly | QIODevice::Truncate);
             // Replaces the whole content with 32 bytes of 'k', so the file exists and can be read
             // but no longer holds the key the password was stored with.
             key.write(QByteArray(32, 'k'));
         },
         PasswordTrouble::KeyFileUnusable, QStringLiteral("German")},
        {"the key file cut short",
         [](IsolatedSettingsStore& store) {
             writeSealedPassword(store);
             QFile key(store.keyFile());
             key.open(QIODevice::WriteOnly | QIODevice::Truncate);
             // Leaves five bytes, so this case differs from the previous one in length as well as
             // content.
             key.write("short");
         },
         PasswordTrouble::KeyFileUnusable, QStringLiteral("German")},
        {"the password in a keyring that does not answer",
         file(QByteArray("[General]\nLanguage=German\noutputPdfPassword=keyring:v1\n")), PasswordTrouble::KeyringUnavailable,
         QStringLiteral("German")},
        {"a file of another layout version holding a password",
         file(QByteArray("[General]\nLanguage=German\noutputPdfPassword=vault:v7:abc\n\n[Store]\nformat=2\n")),
         PasswordTrouble::SettingsFileOfOtherVersion, QString()},
    };
}

// The refusal every job gives, word for word.
inline QString refusal(PasswordTrouble trouble, const IsolatedSettingsStore& store)
{
    const QString file = store.settingsFile();
    // There is no default label, so a compiler that checks enum switches can point out a trouble
    // added without a text here.
    switch (trouble) {
    case PasswordTrouble::SettingsFileDamaged:
        // One arg() call fills both places, because it replaces every occurrence of the
        // lowest-numbered marker.
        return QStringLiteral("The stored output password cannot be read: the settings file %1 is damaged and may hold "
                              "it. Set the password again in the Protect Documents dialog (the damaged file is then kept "
                              "as %1.bak), then retry. Nothing was written.")
            .arg(file);
    case PasswordTrouble::SettingsFileUnreadable:
        // The reason in brackets is fixed to the system's text for a folder, so this wording fits
        // the folder case of the table and not a file closed off by its permissions.
        return QStringLiteral("The stored output password cannot be read: the settings file %1 cannot be read (Is a "
                              "directory). Make it a readable file again and retry, or remove it and set the password "
                              "again in the Protect Documents dialog. Nothing was written.")
            .arg(file);
    case PasswordTrouble::WrongValueType:
        return QStringLiteral("The stored output password cannot be read: the settings file %1 holds it as a value of "
                              "another type than text. Set the password again in the Protect Documents dialog, then "
                              "retry. Nothing was written.")
            .arg(file);
    case PasswordTrouble::KeyFileUnusable:
        // This message names the key file, where the others that give a path name the settings
        // file.
        return QStringLiteral("The stored output password cannot be read: its key file %1 is missing or damaged. Set the "
                              "password again in the Protect Documents dialog, then retry. Nothing was written.")
            .arg(store.keyFile());
    case PasswordTrouble::KeyringUnavailable:
        return QStringLiteral("The stored output password cannot be read: the desktop keyring is locked or not running. "
                              "Unlock it, or set the password again in the Protect Documents dialog, then retry. "
                              "Nothing was written.");
    case PasswordTrouble::SettingsFileOfOtherVersion:
        return QStringLiteral("The stored output password cannot be read: the settings file %1 was written by another "
                              "version of Folioweave. Set the password again in the Protect Documents dialog (that file "
                              "is then kept as %1.bak), then retry. Nothing was written.")
            .arg(file);
    // No row of cases() leads here; this state follows a user's write over a damaged file, when
    // the settings file is sound again but the password is gone.
    case PasswordTrouble::LostWithDamagedFile:
        return QStringLiteral("The stored output password cannot be read: it was kept in a damaged settings file, now "
                              "set aside as %1.bak. Set the password again in the Protect Documents dialog, then retry. "
                              "Nothing was written.")
            .arg(file);
    // Without trouble there is no refusal, and the result is an empty string.
    case PasswordTrouble::None: break;
    }
    return {};
}

// The bytes of the settings file, or of what stands in its place (a folder: its listing).
inline QByteArray settingsBytes(const IsolatedSettingsStore& store)
{
    // A folder cannot be read as a file, so its listing stands for its content. An empty folder
    // gives "folder:", and an entry put into it changes the result.
    if (QFileInfo(store.settingsFile()).isDir())
        return "folder:" + QDir(store.settingsFile()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join('/').toUtf8();
    return store.fileText();
}

}  // namespace DamagedSettings
