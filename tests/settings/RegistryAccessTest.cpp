/*
 * Runs a registry-style settings API against a real INI-like file in an isolated config folder and
 * checks what is stored, what reads back and which error comes out. Tests write through the store,
 * then read either the raw variant, where type and validity count, or just the text that callers
 * see. The file itself is a second way in and out: tests plant text in it to play a hand-edited,
 * damaged or foreign file, and look at its bytes to prove that a refused write changed nothing.
 * Values sit in one section and their type names in another, so many tests check that the two stay
 * in step. The last test stands apart and compares the program's version with the build's.
 */
#include "settings/IsolatedSettingsStore.h"

#include "base/EngineError.h"
#include "settings/RegistryAccess.h"
#include "support/PermissionsBinding.h"

#include "FolioweaveBuild.h"

#include <QRegularExpression>
#include <QVersionNumber>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <unistd.h>

namespace {

// Goes to ReadRegistryValue directly because the variant tells apart what the text cannot: an
// invalid variant means no readable value, while a valid one may still hold empty text.
QVariant readRaw(const QString& name)
{
    return ReadRegistryValue(HKEY_CURRENT_USER_ROOT, RegistryKeyPath, name);
}

// Turns a failed write into a string that can be compared. The write is a static call, so no store
// is passed in; the callers keep an IsolatedSettingsStore alive around it. Only FolioweaveError is
// caught, so an exception of another kind leaves the helper and fails the test.
QString errorOfWrite(const QString& name, const QVariant& value, quint8 type)
{
    try {
        IsolatedSettingsStore::write(name, value, type);
    } catch (const FolioweaveError& error) {
        return error.message();
    }
    // A visible marker instead of an empty string, so a write that wrongly succeeds cannot be
    // mistaken for an error with an empty message.
    return QStringLiteral("<no error>");
}

class SettingsStore : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so the store is constructed before
    // each body and destroyed after it.
    IsolatedSettingsStore store;
};

// ---- the file and first start ------------------------------------------------------

TEST_F(SettingsStore, LivesInTheUsersConfigFolderUnderTheOrganisation)
{
    EXPECT_EQ(settingsFilePath(), store.configHome() + QStringLiteral("/Tolvane/Folioweave.conf"));
}

TEST_F(SettingsStore, FirstStartReadsEmptyAndCreatesNothing)
{
    for (const char* name : {"outputPdfPassword", "watermarkPath", "watermarkX", "watermarkY", "Language", "checkForUpdates"}) {
        const QVariant value = readRaw(QString::fromLatin1(name));
        // A missing value is an invalid variant and not an empty string; registryValueText turns
        // it into empty text, which is what callers see on a first start.
        EXPECT_FALSE(value.isValid()) << name;
        EXPECT_EQ(registryValueText(value), QString()) << name;
    }
    // Looks for the organisation folder and not just the file, because a read must not leave even
    // an empty folder behind.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(store.settingsFile()).absolutePath()));
}

TEST_F(SettingsStore, FirstWriteCreatesTheFileAndItsFolders)
{
    store.write(QStringLiteral("Language"), QStringLiteral("English"));
    EXPECT_TRUE(QFileInfo(store.settingsFile()).isFile());
    EXPECT_EQ(store.read(QStringLiteral("Language")), QStringLiteral("English"));
}

// ---- the types ---------------------------------------------------------------------

struct TypedCase {
    const char* label;
    // What is handed to the write, which need not have the stored type: 120 with rdtString goes in
    // as a number and comes out as the text "120".
    QVariant written;
    quint8 type;
    QVariant expectedRead;  // the variant as ReadRegistryValue gives it
    QString expectedText;   // as callers see it
};

// All cases are written to the same name, one over the other, so each write also has to replace
// the type left by the case before it. The dword case, for instance, lands on a value that was
// expandable text.
TEST_F(SettingsStore, EachTypeReadsBackAsTheRegistryWould)
{
    // The rows go in with their type code and come out in one of three forms: both text types as a
    // string, a dword as a 32-bit integer, raw bytes as an invalid variant although the write
    // succeeded. Blanks around digits are accepted for a dword, so " 0 " is stored as 0. The byte
    // array is given its length because its first byte is zero and would otherwise end the string.
    const TypedCase cases[] = {
        {"text", QStringLiteral("C:\\pictures\\mark, final.png"), rdtString, QStringLiteral("C:\\pictures\\mark, final.png"),
         QStringLiteral("C:\\pictures\\mark, final.png")},
        {"text that looks like INI syntax", QStringLiteral("@a=b;c #d \"e\" [f]"), rdtString,
         QStringLiteral("@a=b;c #d \"e\" [f]"), QStringLiteral("@a=b;c #d \"e\" [f]")},
        {"empty text", QString(), rdtString, QString(), QString()},
        {"number given as text type", 120, rdtString, QStringLiteral("120"), QStringLiteral("120")},
        {"expandable text stays unexpanded", QStringLiteral("%HOME%\\mark.png"), rdtExpandString,
         QStringLiteral("%HOME%\\mark.png"), QStringLiteral("%HOME%\\mark.png")},
        {"dword", 120, rdtInteger, qint32(120), QStringLiteral("120")},
        {"dword from digit text", QStringLiteral(" 0 "), rdtInteger, qint32(0), QStringLiteral("0")},
        {"negative dword", qint32(-7), rdtInteger, qint32(-7), QStringLiteral("-7")},
        {"largest dword", qint32(2147483647), rdtInteger, qint32(2147483647), QStringLiteral("2147483647")},
        {"raw bytes read as nothing", QByteArray("\x00\x01\xff", 3), rdtBinary, QVariant(), QString()},
    };
    for (const TypedCase& c : cases) {
        store.write(QStringLiteral("value"), c.written, c.type);
        const QVariant read = readRaw(QStringLiteral("value"));
        // The type is compared apart from the value, since QVariant equality can hold between
        // different numeric types: an int and a 64-bit integer that both hold 120 compare equal.
        EXPECT_EQ(read.typeId(), c.expectedRead.typeId()) << c.label;
        EXPECT_EQ(read, c.expectedRead) << c.label;
        EXPECT_EQ(registryValueText(read), c.expectedText) << c.label;
    }
}

TEST_F(SettingsStore, ADwordOf120ReadsAsAnIntegerWhoseTextIs120)
{
    store.write(QStringLiteral("watermarkX"), 120, rdtInteger);
    const QVariant value = readRaw(QStringLiteral("watermarkX"));
    EXPECT_EQ(value.typeId(), QMetaType::Int);
    EXPECT_EQ(value.toInt(), 120);
    EXPECT_EQ(registryValueText(value), QStringLiteral("120"));
}

// The stored type has to follow the latest write. If the dword type of the second write were left
// behind by the third, "1" would come back as the integer 1 and no longer equal a string variant.
TEST_F(SettingsStore, ADwordWrittenOverTextChangesTheTypeAndBack)
{
    store.write(QStringLiteral("checkForUpdates"), QStringLiteral("0"), rdtString);
    EXPECT_EQ(readRaw(QStringLiteral("checkForUpdates")).typeId(), QMetaType::QString);
    store.write(QStringLiteral("checkForUpdates"), 0, rdtInteger);
    EXPECT_EQ(readRaw(QStringLiteral("checkForUpdates")).typeId(), QMetaType::Int);
    store.write(QStringLiteral("checkForUpdates"), QStringLiteral("1"), rdtString);
    EXPECT_EQ(readRaw(QStringLiteral("checkForUpdates")), QVariant(QStringLiteral("1")));
}

TEST_F(SettingsStore, ADwordThatIsNoNumberIsAConversionErrorAndWritesNothing)
{
    // A known text value is put in place first, so the last check can tell a refused write from
    // one that cleared or half replaced the value.
    store.write(QStringLiteral("watermarkX"), QStringLiteral("50"));
    // Three ways to be no dword: a letter after the digits, no digits at all, and 99999999999,
    // which is all digits but far above the 32-bit limit of 2147483647. The overflow gives the
    // same conversion message as the other two.
    for (const QVariant& bad :
         {QVariant(QStringLiteral("12a")), QVariant(QStringLiteral("")), QVariant(QStringLiteral("99999999999"))}) {
        EXPECT_EQ(errorOfWrite(QStringLiteral("watermarkX"), bad, rdtInteger),
                  QStringLiteral("Could not convert variant of type (UnicodeString) into type (Integer)"));
    }
    EXPECT_EQ(store.read(QStringLiteral("watermarkX")), QStringLiteral("50"));
}

// ---- dataType 0 and the unknown types ----------------------------------------------

TEST_F(SettingsStore, TypeZeroKeepsTheStoredType)
{
    // With rdtExisting the stored type decides and the new value is converted to it: the text "6"
    // written over an integer becomes the integer 6.
    store.write(QStringLiteral("a"), 5, rdtInteger);
    store.write(QStringLiteral("a"), QStringLiteral("6"), rdtExisting);
    EXPECT_EQ(readRaw(QStringLiteral("a")), QVariant(qint32(6)));

    store.write(QStringLiteral("b"), QStringLiteral("%TEMP%"), rdtExpandString);
    store.write(QStringLiteral("b"), QStringLiteral("%TMP%"), rdtExisting);
    EXPECT_EQ(readRaw(QStringLiteral("b")), QVariant(QStringLiteral("%TMP%")));
    // Plain and expandable text both read back as strings, so only the type name in the file shows
    // that the second write kept the expandable type.
    EXPECT_TRUE(store.fileText().contains("REG_EXPAND_SZ"));

    // The same rule the other way round: the number 7 written over text is stored as the text "7".
    store.write(QStringLiteral("c"), QStringLiteral("one"), rdtString);
    store.write(QStringLiteral("c"), 7, rdtExisting);
    EXPECT_EQ(readRaw(QStringLiteral("c")), QVariant(QStringLiteral("7")));
}

TEST_F(SettingsStore, TypeZeroWithoutAStoredValueFailsWithTheCantWriteTextAndWritesNothing)
{
    // Another value is written first so that the file exists and has content; the byte comparison
    // below then proves that the failed write did not touch it.
    store.write(QStringLiteral("other"), QStringLiteral("x"));
    const QByteArray before = store.fileText();
    EXPECT_EQ(errorOfWrite(QStringLiteral("watermarkPath"), QStringLiteral("a.png"), rdtExisting),
              QStringLiteral("The configuration registry key could not be written."));
    EXPECT_EQ(store.fileText(), before);
    EXPECT_FALSE(readRaw(QStringLiteral("watermarkPath")).isValid());
}

// The same refusal when there is no file at all: no stored type exists to keep, and the store does
// not fall back to text.
TEST_F(SettingsStore, TypeZeroOnAFirstStartFailsToo)
{
    EXPECT_EQ(errorOfWrite(QStringLiteral("Language"), QStringLiteral("English"), rdtExisting),
              QStringLiteral("The configuration registry key could not be written."));
    EXPECT_EQ(store.read(QStringLiteral("Language")), QString());
}

TEST_F(SettingsStore, TypeCodesBeyondRawBytesCannotBeWritten)
{
    // The codes are refused with the text used for a write that cannot be done, not with a
    // conversion error. The type is printed as an int because a quint8 would go to the stream as a
    // character.
    for (quint8 type : {quint8(5), quint8(7), quint8(255)})
        EXPECT_EQ(errorOfWrite(QStringLiteral("x"), QStringLiteral("v"), type),
                  QStringLiteral("The configuration registry key could not be written."))
            << int(type);
    EXPECT_FALSE(readRaw(QStringLiteral("x")).isValid());
}

TEST_F(SettingsStore, AValueOfAnotherTypeReadsEmptyAndCannotBeRewrittenWithTypeZero)
{
    // The second section gives each value its type name. Both types here are known to the registry
    // but not served by this store, so the values read as invalid and not as their raw text.
    store.writeFile("[General]\nfiles=a, b\nwide=123456789012\n\n"
                    "[ValueTypes]\nfiles=REG_MULTI_SZ\nwide=REG_QWORD\n");
    EXPECT_FALSE(readRaw(QStringLiteral("files")).isValid());
    EXPECT_FALSE(readRaw(QStringLiteral("wide")).isValid());
    // Keeping the stored type would mean writing a type the store cannot write, so rdtExisting
    // fails although a value is there. An explicit type, as in the next write, replaces the old
    // one and makes the value readable again.
    EXPECT_EQ(errorOfWrite(QStringLiteral("files"), QStringLiteral("c"), rdtExisting),
              QStringLiteral("The configuration registry key could not be written."));
    store.write(QStringLiteral("files"), QStringLiteral("c"), rdtString);
    EXPECT_EQ(store.read(QStringLiteral("files")), QStringLiteral("c"));
}

// ---- files written by hand or by others --------------------------------------------

TEST_F(SettingsStore, PlainLinesWrittenByHandReadAsText)
{
    // Without a type entry a value counts as text, even when it is all digits: 120 reads as the
    // string "120" and not as an integer. The comma in the path must stay part of the text;
    // QSettings would split such an unquoted line into a list.
    store.writeFile("[General]\nLanguage=Deutsch\nwatermarkX=120\nwatermarkPath=/home/u/mark, final.png\n"
                    "checkForUpdates=0\n");
    EXPECT_EQ(readRaw(QStringLiteral("Language")), QVariant(QStringLiteral("Deutsch")));
    EXPECT_EQ(readRaw(QStringLiteral("watermarkX")), QVariant(QStringLiteral("120")));
    EXPECT_EQ(store.read(QStringLiteral("watermarkPath")), QStringLiteral("/home/u/mark, final.png"));
    EXPECT_EQ(store.read(QStringLiteral("checkForUpdates")), QStringLiteral("0"));
}

TEST_F(SettingsStore, ADwordTypedByHandReadsAsAnInteger)
{
    // The type entry is what makes 120 an integer here. The second value claims to be a dword but
    // holds 12x, so it must read as invalid, neither cut down to 12 nor handed out as text.
    store.writeFile("[General]\nwatermarkY=120\nbroken=12x\n\n[ValueTypes]\nwatermarkY=REG_DWORD\nbroken=reg_dword\n");
    EXPECT_EQ(readRaw(QStringLiteral("watermarkY")), QVariant(qint32(120)));
    EXPECT_FALSE(readRaw(QStringLiteral("broken")).isValid());
}

TEST_F(SettingsStore, NamesMatchWithoutRegardToLetterCaseAndKeepTheirStoredCase)
{
    store.writeFile("[General]\nLanguage=Deutsch\n");
    EXPECT_EQ(store.read(QStringLiteral("language")), QStringLiteral("Deutsch"));
    // A write in another letter case has to find the existing entry and replace its value under
    // the old spelling. A second LANGUAGE entry beside it would leave two values for one name.
    store.write(QStringLiteral("LANGUAGE"), QStringLiteral("English"));
    EXPECT_EQ(store.read(QStringLiteral("Language")), QStringLiteral("English"));
    const QByteArray text = store.fileText();
    EXPECT_TRUE(text.contains("Language=English"));
    EXPECT_FALSE(text.contains("LANGUAGE"));
}

TEST_F(SettingsStore, OtherValuesSurviveAWrite)
{
    store.writeFile("[General]\nLanguage=Deutsch\ncheckForUpdates=0\n\n[Unrelated]\nkept=yes\n");
    store.write(QStringLiteral("watermarkX"), QStringLiteral("60"));
    EXPECT_EQ(store.read(QStringLiteral("Language")), QStringLiteral("Deutsch"));
    EXPECT_EQ(store.read(QStringLiteral("checkForUpdates")), QStringLiteral("0"));
    // The foreign section is looked for in the file text, because the read helpers take a value
    // name and no section.
    EXPECT_TRUE(store.fileText().contains("kept=yes"));
}

// Each case makes its own store inside the loop, so the backup left by one case cannot satisfy the
// check of the next.
TEST(SettingsStoreDamaged, AMalformedFileReadsWhatIsWholeAndIsKeptAsideAtTheNextWrite)
{
    const struct {
        const char* label;
        QByteArray text;
        QString language;  // what still reads, before and after the write
        QString watermarkX;
    } cases[] = {
        {"section without its bracket", QByteArray("[General\nLanguage=Deutsch\nwatermarkX=70\n"), QString(), QString()},
        {"binary bytes", QByteArray("Language=Deutsch\nwatermarkX=70\n\x00\x01\xff\xfe", 32), QStringLiteral("Deutsch"),
         QStringLiteral("70")},
        {"not UTF-8", QByteArray("Language=Deutsch\nwatermarkX=70\nwatermarkPath=\xe9t\xe9.png\n"), QStringLiteral("Deutsch"),
         QStringLiteral("70")},
    };
    for (const auto& c : cases) {
        IsolatedSettingsStore store;
        store.writeFile(c.text);
        for (int again = 0; again < 2; ++again) {  // also when the file was parsed before
            EXPECT_EQ(store.read(QStringLiteral("Language")), c.language) << c.label;
            EXPECT_EQ(store.read(QStringLiteral("watermarkX")), c.watermarkX) << c.label;
            EXPECT_FALSE(readRaw(QStringLiteral("watermarkPath")).isValid()) << c.label;
        }
        // The first write after the damage has to do three things: store the new value, carry over
        // the values that could still be read, and put the old file aside.
        store.write(QStringLiteral("watermarkY"), QStringLiteral("80"));
        EXPECT_EQ(store.read(QStringLiteral("watermarkY")), QStringLiteral("80")) << c.label;
        EXPECT_EQ(store.read(QStringLiteral("Language")), c.language) << c.label;
        EXPECT_EQ(store.read(QStringLiteral("watermarkX")), c.watermarkX) << c.label;
        QFile backup(store.settingsFile() + QStringLiteral(".bak"));
        // Must stop the test on failure: reading from a file that did not open gives empty bytes
        // and a misleading second error.
        ASSERT_TRUE(backup.open(QIODevice::ReadOnly)) << c.label;
        // The backup has to match byte for byte, since the part that could not be parsed survives
        // nowhere else.
        EXPECT_EQ(backup.readAll(), c.text) << c.label;
    }
}

TEST_F(SettingsStore, AFileOfAnotherLayoutVersionReadsEmptyAndIsKeptAside)
{
    // The lines are well formed, but the format number is not the one this store writes, so the
    // whole file counts as unreadable and not just parts of it.
    const QByteArray foreign("[General]\nLanguage=Deutsch\n\n[Store]\nformat=2\n");
    store.writeFile(foreign);
    EXPECT_FALSE(readRaw(QStringLiteral("Language")).isValid());
    // The foreign Language entry does not lend its type either, so a write with rdtExisting fails
    // just as it would with no file.
    EXPECT_EQ(errorOfWrite(QStringLiteral("Language"), QStringLiteral("English"), rdtExisting),
              QStringLiteral("The configuration registry key could not be written."));
    store.write(QStringLiteral("watermarkX"), QStringLiteral("80"));
    EXPECT_EQ(store.read(QStringLiteral("watermarkX")), QStringLiteral("80"));
    // Unlike a damaged file, one with another layout version passes nothing on to the new file:
    // after the write Language is empty, and its old value is found only in the backup.
    EXPECT_EQ(store.read(QStringLiteral("Language")), QString());
    QFile backup(store.settingsFile() + QStringLiteral(".bak"));
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(backup.readAll(), foreign);
}

TEST_F(SettingsStore, OurOwnLayoutVersionIsRead)
{
    store.write(QStringLiteral("Language"), QStringLiteral("English"));
    EXPECT_TRUE(store.fileText().contains("format=1"));
    // The second write has to accept the file that the first one made. Were format=1 not
    // recognised, Language would be lost and a backup would appear.
    store.write(QStringLiteral("watermarkX"), QStringLiteral("5"));
    EXPECT_EQ(store.read(QStringLiteral("Language")), QStringLiteral("English"));
    EXPECT_FALSE(QFileInfo::exists(store.settingsFile() + QStringLiteral(".bak")));
}

TEST_F(SettingsStore, AnUnreadableFileReadsEmptyWithoutFailing)
{
    // A folder where the file should be cannot be read by anyone, root included.
    store.writeFile("[General]\nLanguage=Deutsch\n");
    // Proves that the value was readable a moment ago, so the empty read below comes from the
    // folder now standing in the file's place.
    ASSERT_EQ(store.read(QStringLiteral("Language")), QStringLiteral("Deutsch"));
    ASSERT_TRUE(QFile::remove(store.settingsFile()));
    ASSERT_TRUE(QDir().mkpath(store.settingsFile()));
    EXPECT_FALSE(readRaw(QStringLiteral("Language")).isValid());

    // A file without read permission, which binds root too while the binding lives.
    const PermissionsBinding binding;
    ASSERT_TRUE(binding.holds()) << binding.why().toStdString();
    // The folder has to go before a file can be written at the same path.
    QDir().rmdir(store.settingsFile());
    store.writeFile("[General]\nLanguage=Deutsch\n");
    // An empty permission set takes away every bit, so opening the file for reading fails even
    // though it exists and its content is well formed.
    QFile::setPermissions(store.settingsFile(), QFileDevice::Permissions());
    EXPECT_FALSE(readRaw(QStringLiteral("Language")).isValid());
}

// ---- unwritable store ----------------------------------------------------------------

TEST(SettingsStoreUnwritable, FailsWithTheSystemsReason)
{
    auto folderOf = [](const IsolatedSettingsStore& store) { return QFileInfo(store.settingsFile()).absolutePath(); };
    struct Case {
        const char* label;
        // Spoils a fresh store in one particular way before the write is tried. It gets the store
        // as const because it changes only the file system around it.
        std::function<void(const IsolatedSettingsStore&)> breakStore;
        QString reason;
    };
    std::vector<Case> cases = {
        {"organisation folder is a file",
         [&](const IsolatedSettingsStore& store) {
             // Opening for writing creates an ordinary file where the organisation folder belongs,
             // so a path below it cannot be resolved.
             QFile file(folderOf(store));
             file.open(QIODevice::WriteOnly);
         },
         QStringLiteral("Not a directory")},
        {"config folder is below a file",
         [&](const IsolatedSettingsStore& store) {
             // The same fault one level higher: the whole config folder is removed and a file
             // takes its name.
             QDir(store.configHome()).removeRecursively();
             QFile file(store.configHome());
             file.open(QIODevice::WriteOnly);
         },
         QStringLiteral("Not a directory")},
        {"settings file is a folder", [&](const IsolatedSettingsStore& store) { QDir().mkpath(store.settingsFile()); },
         QStringLiteral("Is a directory")},
    };
    // Permission bits bind root too while the binding lives.
    const PermissionsBinding binding;
    ASSERT_TRUE(binding.holds()) << binding.why().toStdString();
    // Added only after the binding has been checked, since the expected refusal depends on it; the
    // binding stays alive through the loop that runs the case.
    cases.push_back({"folder without write permission",
                     [&](const IsolatedSettingsStore& store) {
                         QDir().mkpath(folderOf(store));
                         // Reading and entering the folder stay allowed, so the failure can come
                         // only from creating a file in it.
                         QFile::setPermissions(folderOf(store), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
                     },
                     QStringLiteral("Permission denied")});
    for (const Case& c : cases) {
        IsolatedSettingsStore store;
        c.breakStore(store);
        const QString message = errorOfWrite(QStringLiteral("watermarkX"), QStringLiteral("50"), rdtString);
        // The message must begin with the system's reason and also name the settings file. Only
        // the start is compared because the rest contains a path that differs between runs.
        EXPECT_TRUE(message.startsWith(c.reason)) << c.label << ": " << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("Folioweave.conf"))) << c.label;
        EXPECT_FALSE(readRaw(QStringLiteral("watermarkX")).isValid()) << c.label;
        // Gives the write permission back, because entries in a folder cannot be deleted without
        // it. The result is ignored: in some cases this path is a plain file or does not exist.
        QFile::setPermissions(folderOf(store), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

// ---- key path and names ------------------------------------------------------------

TEST_F(SettingsStore, OnlyTheProgramsKeyIsServed)
{
    store.write(QStringLiteral("Language"), QStringLiteral("English"));
    // The key path is matched without regard to letter case, and a backslash at its end is
    // tolerated.
    EXPECT_EQ(registryValueText(ReadRegistryValue(HKEY_CURRENT_USER_ROOT, QStringLiteral("software\\tolvane\\FOLIOWEAVE\\"),
                                                  QStringLiteral("Language"))),
              QStringLiteral("English"));
    EXPECT_FALSE(
        ReadRegistryValue(HKEY_CURRENT_USER_ROOT, QStringLiteral("Software\\Other"), QStringLiteral("Language")).isValid());
    // A foreign key is treated differently by direction: reading gives an invalid variant, as for
    // a missing value, while writing throws, so that a lost write is noticed.
    EXPECT_THROW(WriteRegistryValue(HKEY_CURRENT_USER_ROOT, QStringLiteral("Software\\Other"), QStringLiteral("Language"),
                                    QStringLiteral("x"), rdtString),
                 FolioweaveError);
    // Names that are empty or contain a slash or backslash follow the same split: they read as
    // nothing and throw on a write.
    for (const char* name : {"", "a/b", "a\\b"}) {
        EXPECT_FALSE(readRaw(QString::fromLatin1(name)).isValid()) << name;
        EXPECT_THROW(store.write(QString::fromLatin1(name), QStringLiteral("x")), FolioweaveError) << name;
    }
    EXPECT_EQ(store.read(QStringLiteral("Language")), QStringLiteral("English"));
}

TEST_F(SettingsStore, NothingIsCachedBetweenCalls)
{
    store.write(QStringLiteral("Language"), QStringLiteral("English"));
    // Replaces the file behind the API straight after a write in the same process, so a remembered
    // value would show up as "English". The new text also has a non-ASCII letter and a comma,
    // which must come through unchanged and unsplit.
    store.writeFile("[General]\nLanguage=Français, suisse\n");
    EXPECT_EQ(store.read(QStringLiteral("Language")), QStringLiteral("Français, suisse"));
}

// ---- version -------------------------------------------------------------------------

TEST(ProgramVersion, IsTheBuildsFourNumbers)
{
    // Starting from 9 shows that each of the four output parameters is really assigned, since the
    // version expected below contains no 9.
    quint16 major = 9, minor = 9, release = 9, build = 9;
    GetFileVersionParts(major, minor, release, build);
    // segmentAt gives 0 for a segment that is not there, so a build text with fewer than four
    // numbers would be compared as if filled up with zeros.
    const QVersionNumber project = QVersionNumber::fromString(QStringLiteral(FOLIOWEAVE_VERSION_TEXT));
    EXPECT_EQ(major, project.segmentAt(0));
    EXPECT_EQ(minor, project.segmentAt(1));
    EXPECT_EQ(release, project.segmentAt(2));
    EXPECT_EQ(build, project.segmentAt(3));
    // The version is written out here, so a change of the program's version has to be followed in
    // this line.
    EXPECT_EQ(GetVersionString(), QStringLiteral("1.0.0.0"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$")).match(GetVersionString()).hasMatch());
}

}  // namespace
