// The stored output password when no keyring is at hand (no session bus): sealed under
// the user-only key file, never in clear.

#include "settings/IsolatedSettingsStore.h"
#include "settings/PasswordTestSupport.h"

#include "base/EngineError.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

using PasswordTestSupport::password;
using PasswordTestSupport::reveals;

namespace {

// These tests write the password through the store, then inspect what reached the disk: the text
// under Name in the INI file, and the bytes and mode of the key file. Several of them change the
// settings file or the key file directly between store calls, to set up older contents or damage,
// and then judge the store by its next read or write. Each test gets its own fixture object, so
// neither file exists when its body starts.
const QString Name = QStringLiteral("outputPdfPassword");

// The text the settings file holds under the password's name.
QString storedForm(const IsolatedSettingsStore& store)
{
    // Read with QSettings, not through the store, so the sealed text or marker comes back as it
    // stands. A missing entry and an empty one both give an empty string.
    QSettings settings(store.settingsFile(), QSettings::IniFormat);
    return settings.value(Name).toString();
}

// Keeps the permission bits with setuid, setgid and sticky, and drops the file type: 0100600
// becomes 0600. If stat fails, the result is mode_t(-1), which equals no mode the tests expect.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(-1);
}

class PasswordInKeyFile : public ::testing::Test {
protected:
    IsolatedSettingsStore store;
};

TEST_F(PasswordInKeyFile, ReadsBackWhatWasWrittenButTheFileHoldsOnlyCiphertext)
{
    store.write(Name, password());
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both values, and so the password,
    // on failure.
    EXPECT_TRUE(store.read(Name) == password());
    EXPECT_TRUE(storedForm(store).startsWith(QStringLiteral("aesgcm:v1:")));
    EXPECT_FALSE(reveals(store.fileText(), password()));
}

TEST_F(PasswordInKeyFile, TheKeyIsAUserOnlyFileOutsideTheSettingsFolder)
{
    store.write(Name, password());
    ASSERT_TRUE(QFileInfo(store.keyFile()).isFile());
    EXPECT_EQ(modeOf(store.keyFile()), mode_t(0600));
    EXPECT_EQ(modeOf(QFileInfo(store.keyFile()).absolutePath()), mode_t(0700));
    EXPECT_EQ(QFileInfo(store.keyFile()).size(), 32);
    // A copy of the settings folder alone therefore holds ciphertext without its key.
    EXPECT_FALSE(store.keyFile().startsWith(store.configHome()));
    QFile key(store.keyFile());
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    EXPECT_FALSE(reveals(key.readAll(), password()));
}

TEST_F(PasswordInKeyFile, OneKeyServesEveryWriteAndEachWriteSealsAfresh)
{
    store.write(Name, password());
    const QString first = storedForm(store);
    QFile key(store.keyFile());
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    const QByteArray keyBytes = key.readAll();
    // Closed and opened again by path, so the second read sees the key file as the second write
    // left it.
    key.close();
    store.write(Name, password());
    EXPECT_NE(storedForm(store), first);  // a new nonce every time
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    EXPECT_TRUE(key.readAll() == keyBytes);
    EXPECT_TRUE(store.read(Name) == password());
}

TEST_F(PasswordInKeyFile, AnEmptyPasswordIsStoredEmptyAndReadsEmpty)
{
    store.write(Name, password());
    store.write(Name, QString());
    // An empty password is not sealed: no prefix and no ciphertext remain, and the earlier sealed
    // text is gone.
    EXPECT_EQ(storedForm(store), QString());
    EXPECT_EQ(store.read(Name), QString());
}

TEST_F(PasswordInKeyFile, APlainValueOfAnEarlierVersionIsReadAndProtectedAtTheNextWrite)
{
    {
        // The inner scope matters: the QSettings destructor writes the values out, so the file is
        // complete before it is checked.
        QSettings legacy(store.settingsFile(), QSettings::IniFormat);  // as the earlier version wrote it
        legacy.setValue(Name, password());
        legacy.setValue(QStringLiteral("Language"), QStringLiteral("English"));
    }
    // Proves that the setup really put the password in clear. Otherwise the EXPECT_FALSE after the
    // write could pass without showing anything.
    ASSERT_TRUE(reveals(store.fileText(), password()));
    EXPECT_TRUE(store.read(Name) == password());
    EXPECT_TRUE(reveals(store.fileText(), password()));  // a read changes nothing

    // Writing an unrelated setting is enough to seal the plain password, and the other entries
    // survive that write.
    store.write(QStringLiteral("watermarkX"), QStringLiteral("60"));
    EXPECT_FALSE(reveals(store.fileText(), password()));
    EXPECT_TRUE(storedForm(store).startsWith(QStringLiteral("aesgcm:v1:")));
    EXPECT_TRUE(store.read(Name) == password());
    EXPECT_EQ(store.read(QStringLiteral("Language")), QStringLiteral("English"));
}

TEST_F(PasswordInKeyFile, APlainValueWrittenByHandWithOtherLetterCaseIsProtectedToo)
{
    // The name differs from Name only in letter case. The store must find it, and the next write
    // must leave no plain copy under the other spelling.
    store.writeFile("[General]\nOUTPUTPDFPASSWORD=plain-and-simple\n");
    EXPECT_TRUE(store.read(Name) == QStringLiteral("plain-and-simple"));
    store.write(QStringLiteral("Language"), QStringLiteral("English"));
    EXPECT_FALSE(store.fileText().contains("plain-and-simple"));
    EXPECT_TRUE(store.read(Name) == QStringLiteral("plain-and-simple"));
}

TEST_F(PasswordInKeyFile, WithoutItsKeyTheCiphertextReadsEmpty)
{
    struct Case {
        const char* label;
        // Run after a good write and before the read. The lambdas capture the fixture by
        // reference, so they act on the current test's files.
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"key file removed", [&] { QFile::remove(store.keyFile()); }},
        {"another key",
         [&] {
             QFile key(store.keyFile());
             key.open(QIODevice::WriteOnly | QIODevice::Truncate);
             key.write(QByteArray(32, 'k'));
         }},
        {"key file cut short",
         [&] {
             QFile key(store.keyFile());
             key.open(QIODevice::WriteOnly | QIODevice::Truncate);
             key.write(QByteArray(16, 'k'));
         }},
        {"ciphertext changed",
         [&] {
             QString sealed = storedForm(store);
             // Picks a letter that differs from the present one, so the text is sure to change.
             // The fifth character from the end lies before the last base64 group, so it is never
             // "=" padding.
             sealed[sealed.size() - 5] = sealed[sealed.size() - 5] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
             QSettings settings(store.settingsFile(), QSettings::IniFormat);
             settings.setValue(Name, sealed);
         }},
        {"ciphertext cut",
         [&] {
             QSettings settings(store.settingsFile(), QSettings::IniFormat);
             // "AAAA" is valid base64 but decodes to only three bytes, too few for a nonce and a
             // tag.
             settings.setValue(Name, QStringLiteral("aesgcm:v1:AAAA"));
         }},
        {"no base64",
         [&] {
             QSettings settings(store.settingsFile(), QSettings::IniFormat);
             settings.setValue(Name, QStringLiteral("aesgcm:v1:***"));
         }},
    };
    for (const Case& c : cases) {
        // Without this, the key damaged in one round would still be there in the next and could
        // decide its result.
        QFile::remove(store.keyFile());
        store.write(Name, password());
        c.damage();
        EXPECT_EQ(store.read(Name), QString()) << c.label;
    }
    // A new password can always be stored again; a broken key is replaced.
    store.write(Name, password());
    EXPECT_TRUE(store.read(Name) == password());
}

// A password sealed under a known key (the bytes 0 to 31) with a known nonce reads
// back: the sealed form is AES-256-GCM as any implementation of it writes it.
TEST_F(PasswordInKeyFile, APasswordSealedUnderAKnownKeyReadsBack)
{
    // No store write comes first, so the test itself makes the key folder and file, with the modes
    // 0700 and 0600 that the store gives them.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(store.keyFile()).absolutePath()));
    ASSERT_TRUE(QFile::setPermissions(QFileInfo(store.keyFile()).absolutePath(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QByteArray key;
    for (char byte = 0; byte < 32; ++byte)
        key.append(byte);
    {
        QFile file(store.keyFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(key), 32);
    }
    ASSERT_TRUE(QFile::setPermissions(store.keyFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const QString sealed = QStringLiteral("aesgcm:v1:oKGio6SlpqeoqaqrjXYTWivrcdoBF+KnlW1axBhqVKlS0cyodj/u9A==");
    {
        QSettings settings(store.settingsFile(), QSettings::IniFormat);
        settings.setValue(Name, sealed);
    }
    EXPECT_EQ(store.read(Name), QStringLiteral("known secret"));

    // The same with its tag's last byte changed reads empty.
    QString damaged = sealed;
    // The text ends in "9A==". With two padding signs the last group carries one byte, and its
    // first character gives the top six bits, so replacing "9" does alter that byte.
    damaged[damaged.size() - 4] = QLatin1Char('B');
    {
        QSettings settings(store.settingsFile(), QSettings::IniFormat);
        settings.setValue(Name, damaged);
    }
    EXPECT_EQ(store.read(Name), QString());
}

TEST_F(PasswordInKeyFile, AKeyFileOthersCouldReadIsMadeUserOnlyAgain)
{
    store.write(Name, password());
    // These flags make mode 0644. The read still succeeds, and the read itself brings the file
    // back to 0600.
    ASSERT_TRUE(QFile::setPermissions(store.keyFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                           | QFileDevice::ReadOther));
    EXPECT_TRUE(store.read(Name) == password());
    EXPECT_EQ(modeOf(store.keyFile()), mode_t(0600));
}

TEST_F(PasswordInKeyFile, AKeyringMarkerWithoutAKeyringReadsEmpty)
{
    store.writeFile("[General]\noutputPdfPassword=keyring:v1\n");
    EXPECT_EQ(store.read(Name), QString());
}

TEST_F(PasswordInKeyFile, WhenNoKeyCanBeKeptTheWriteFailsAndNothingIsStoredInClear)
{
    store.write(Name, QStringLiteral("old-one"));
    // Taken while a sealed "old-one" is stored, so the last check shows that a failed write leaves
    // the file unchanged byte for byte.
    const QByteArray before = store.fileText();
    // The data folder becomes a file: no key folder can be made there.
    QDir(store.dataHome()).removeRecursively();
    {
        QFile blocker(store.dataHome());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    QString message;
    try {
        store.write(Name, password());
    } catch (const FolioweaveError& error) {
        message = error.message();
    }
    // The message stays empty if nothing was thrown, so this is also the check that the write
    // failed.
    EXPECT_FALSE(message.isEmpty());
    EXPECT_FALSE(message.contains(password()));
    EXPECT_FALSE(reveals(store.fileText(), password()));
    EXPECT_EQ(store.fileText(), before);
}

TEST_F(PasswordInKeyFile, ConversionErrorsDoNotQuoteThePassword)
{
    QString message;
    try {
        // The password is no number, so converting it to an integer fails and the error message
        // can be examined.
        store.write(Name, password(), rdtInteger);
    } catch (const FolioweaveError& error) {
        message = error.message();
    }
    EXPECT_FALSE(message.isEmpty());
    // Looks for the first word only, so a shortened quotation is caught too.
    EXPECT_FALSE(message.contains(QStringLiteral("Quartz")));
}

}  // namespace
