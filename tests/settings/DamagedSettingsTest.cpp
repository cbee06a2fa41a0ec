// A settings file that cannot be read whole: what the reads still give, why a stored
// password cannot be read back, and that only the user's own changes touch the file.

#include "settings/DamagedSettingsCases.h"

#include "base/EngineError.h"
#include "settings/PasswordVault.h"
#include "settings/RegistryAccess.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const QString Password = QStringLiteral("outputPdfPassword");
const QString Language = QStringLiteral("Language");

// True for the troubles that concern the file as a whole. A wrong value type, a bad key file or a
// silent keyring leaves the file itself sound, and so does LostWithDamagedFile, where a new file
// has already taken the damaged one's place.
bool needsMending(PasswordTrouble trouble)
{
    return trouble == PasswordTrouble::SettingsFileDamaged || trouble == PasswordTrouble::SettingsFileUnreadable
           || trouble == PasswordTrouble::SettingsFileOfOtherVersion;
}

TEST(DamagedSettings, AStoredPasswordThatCannotBeReadIsToldApartWithItsReason)
{
    for (const DamagedSettingsCase& c : DamagedSettings::cases()) {
        SCOPED_TRACE(c.label);
        IsolatedSettingsStore store;
        c.prepare(store);
        // Taken before the first read, so the comparison further down covers the reads as well as
        // the refused write.
        const QByteArray before = DamagedSettings::settingsBytes(store);
        for (int again = 0; again < 2; ++again) {  // also when the file was parsed before
            // An empty and a null QString compare equal, so this alone cannot tell an unreadable
            // password from one never set; the trouble checked next does.
            EXPECT_EQ(IsolatedSettingsStore::read(Password), QString());
            EXPECT_EQ(outputPdfPasswordTrouble(), c.trouble);
            EXPECT_TRUE(outputPdfPasswordUnreadable());
            EXPECT_EQ(IsolatedSettingsStore::read(Language), c.language) << "what is whole is still read";
        }
        EXPECT_EQ(settingsFileNeedsMending(), needsMending(c.trouble));
        if (needsMending(c.trouble)) {
            // This write must decline and return false when the file needs mending, unlike
            // IsolatedSettingsStore::write, which stands for the user's own change and sets the
            // damaged file aside.
            EXPECT_FALSE(WriteRegistryValueIfSound(HKEY_CURRENT_USER_ROOT, RegistryKeyPath, Language, QStringLiteral("English"),
                                                   rdtString));
            EXPECT_EQ(DamagedSettings::settingsBytes(store), before) << "a write of the program's own leaves it as it is";
            EXPECT_FALSE(QFileInfo::exists(store.settingsFile() + QStringLiteral(".bak")));
        }
    }
}

TEST(DamagedSettings, APasswordInAWholeLineIsStillReadAndNoPasswordStaysNoPassword)
{
    // Every file here is damaged, yet the damage cannot hide a password: its line is whole, or
    // nothing points to one. Position decides for the broken [Extra line: below the password it
    // does no harm, while above it, as in DamagedSettings::cases(), the password is lost. Likewise
    // a run of NUL bytes matters only when no password is found elsewhere.
    const struct {
        const char* label;
        QByteArray text;
        QString password;
    } cases[] = {
        {"a byte that is not UTF-8 in another line",
         QByteArray("[General]\noutputPdfPassword=plain-secret\nwatermarkPath=\xe9t\xe9.png\nLanguage=Deutsch\n"),
         QStringLiteral("plain-secret")},
        {"a line of NUL bytes, and the password found elsewhere",
         QByteArrayLiteral("[General]\nLanguage=Deutsch\n\0\0\0\0\noutputPdfPassword=plain-secret\n"),
         QStringLiteral("plain-secret")},
        {"a broken section line below the password",
         QByteArray("[General]\nLanguage=Deutsch\noutputPdfPassword=plain-secret\n[Extra\nnote=1\n"),
         QStringLiteral("plain-secret")},
        {"a damaged line that names another value, and no password",
         QByteArray("[General]\nLanguage=Deutsch\nwatermarkPath=\xe9t\xe9.png\n"), QString()},
        {"a broken section without a password below it, and no password",
         QByteArray("[General]\nLanguage=Deutsch\n[Extra\nnote=1\n"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        IsolatedSettingsStore store;
        store.writeFile(c.text);
        // Compared inside EXPECT_TRUE, so a failure prints the expression and not the password's
        // text.
        EXPECT_TRUE(IsolatedSettingsStore::read(Password) == c.password);
        EXPECT_EQ(outputPdfPasswordTrouble(), PasswordTrouble::None);
        EXPECT_EQ(IsolatedSettingsStore::read(Language), QStringLiteral("Deutsch"));
        // The file still counts as damaged although the password has no trouble; the two answers
        // are independent.
        EXPECT_TRUE(settingsFileNeedsMending());
        EXPECT_EQ(store.fileText(), c.text);
    }
}

TEST(DamagedSettings, TheUsersWriteKeepsTheFileAsideCarriesWhatIsWholeAndThePasswordStaysToBeSetAgain)
{
    IsolatedSettingsStore store;
    // Holds one value to be overwritten, one typed value to be carried over and one password that
    // cannot be read, so the single write below shows what happens to each.
    const QByteArray damaged("[General]\nLanguage=Deutsch\nwatermarkX=70\noutputPdfPassword=s\xe9"
                             "cret\n\n"
                             "[ValueTypes]\nwatermarkX=REG_DWORD\n");
    store.writeFile(damaged);
    IsolatedSettingsStore::write(Language, QStringLiteral("Italiano"));  // the language selector

    QFile backup(store.settingsFile() + QStringLiteral(".bak"));
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    // The copy must match byte for byte, including the broken password line that the new file
    // cannot carry.
    EXPECT_EQ(backup.readAll(), damaged);
    EXPECT_EQ(IsolatedSettingsStore::read(Language), QStringLiteral("Italiano"));
    EXPECT_EQ(ReadRegistryValue(HKEY_CURRENT_USER_ROOT, RegistryKeyPath, QStringLiteral("watermarkX")), QVariant(qint32(70)))
        << "carried over with its type";
    EXPECT_EQ(IsolatedSettingsStore::read(Password), QString());
    // The new file is whole, so the damage can no longer explain the missing password. Reporting
    // None here would let jobs write outputs without the protection the user had set.
    EXPECT_EQ(outputPdfPasswordTrouble(), PasswordTrouble::LostWithDamagedFile) << "outputs stay refused";
    EXPECT_FALSE(settingsFileNeedsMending());

    IsolatedSettingsStore::write(Password, QStringLiteral("new-secret"));  // Protect Documents
    EXPECT_TRUE(IsolatedSettingsStore::read(Password) == QStringLiteral("new-secret"));
    EXPECT_EQ(outputPdfPasswordTrouble(), PasswordTrouble::None);
    // Storing a new password must also clear the marker of the lost one from the file.
    EXPECT_FALSE(store.fileText().contains(QByteArray(PasswordVault::LostMarker)));
}

TEST(DamagedSettings, AnUnreadableFileIsNeverReplaced)
{
    IsolatedSettingsStore store;
    // A folder in the file's place cannot be read even by root, so this part holds for whichever
    // user runs the tests.
    ASSERT_TRUE(QDir().mkpath(store.settingsFile()));
    // The write throws instead of setting the folder aside, since nothing could be read from it to
    // carry over.
    EXPECT_THROW(IsolatedSettingsStore::write(Language, QStringLiteral("English")), FolioweaveError);
    EXPECT_TRUE(QFileInfo(store.settingsFile()).isDir());
    if (::geteuid() != 0) {  // permissions do not stop root
        // The folder is empty, so rmdir can remove it and make room for a real file.
        QDir().rmdir(store.settingsFile());
        store.writeFile("[General]\nLanguage=Deutsch\noutputPdfPassword=secret\n");
        // Leaves the file writable but not readable, so an overwrite would be possible and only
        // the program's own check prevents it.
        QFile::setPermissions(store.settingsFile(), QFileDevice::WriteOwner);
        EXPECT_EQ(IsolatedSettingsStore::read(Password), QString());
        EXPECT_EQ(outputPdfPasswordTrouble(), PasswordTrouble::SettingsFileUnreadable);
        EXPECT_THROW(IsolatedSettingsStore::write(Language, QStringLiteral("English")), FolioweaveError);
        // Reading is allowed again so that fileText() can show the bytes are unchanged.
        QFile::setPermissions(store.settingsFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        EXPECT_EQ(store.fileText(), QByteArray("[General]\nLanguage=Deutsch\noutputPdfPassword=secret\n"));
    }
}

}  // namespace
