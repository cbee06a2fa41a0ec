// Loading files one after another, and files that must not be loaded.

#include "LanguageTestSupport.h"
#include "support/PermissionsBinding.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each test starts with a catalogue that already holds three texts, so a refused file can be shown
// to leave them alone and an accepted one to merge with them.
class Loading : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        r.catalogue.LoadTranslations(
            writeBytes(dir.filePath("English.ini"), "TabSplit=Split\nMsgSplitDone=The file was split.\nGridPath=Path\n"));
        // No message may be left over from this first load; the tests count messages and would
        // otherwise blame the file under test.
        ASSERT_TRUE(r.messages.isEmpty());
        // Taken before the test's own load; expectUnchanged() compares against it.
        before = r.catalogue.FProperties();
    }
    // Checks the full list of pairs and one lookup by key, so a refused load may disturb neither
    // view of the catalogue.
    void expectUnchanged()
    {
        EXPECT_EQ(r.catalogue.FProperties(), before);
        EXPECT_EQ(r.catalogue.getTranslation("MsgSplitDone"), "The file was split.");
    }
    QTemporaryDir dir;
    RecordingCatalogue r;
    QStringList before;
};

// Loading merges into what is there. "TabSplit" is replaced and keeps its first place,
// "MsgSplitDone" stays because the file does not mention it, and the empty "GridPath" is removed,
// which leaves two of the three pairs.
TEST_F(Loading, AKeyTheLaterFileLacksKeepsItsEarlierText)
{
    r.catalogue.LoadTranslations(writeBytes(dir.filePath("German.ini"), "TabSplit=Teilen\nGridPath=\n"));
    EXPECT_TRUE(r.messages.isEmpty());
    EXPECT_EQ(r.catalogue.getTranslation("TabSplit"), "Teilen");
    EXPECT_EQ(r.catalogue.getTranslation("MsgSplitDone"), "The file was split.");
    EXPECT_EQ(r.catalogue.getTranslation("GridPath"), QString()) << "an empty value removes the key";
    EXPECT_EQ(r.catalogue.FProperties(), (QStringList{"TabSplit=Teilen", "MsgSplitDone=The file was split."}));
}

TEST_F(Loading, MissingFileShowsTheMessageWithThePathAndChangesNothing)
{
    const QString path = dir.filePath("Klingon.ini");
    r.catalogue.LoadTranslations(path);
    EXPECT_EQ(r.messages, QStringList{"Unable to load language file " + path});
    expectUnchanged();
}

// The message is the one for a missing file, with no reason after the path, so a folder is not
// reported as a read error.
TEST_F(Loading, AFolderNamedLikeALanguageFileCountsAsMissing)
{
    const QString path = dir.filePath("Folder.ini");
    ASSERT_TRUE(QDir(dir.path()).mkdir("Folder.ini"));
    r.catalogue.LoadTranslations(path);
    EXPECT_EQ(r.messages, QStringList{"Unable to load language file " + path});
    expectUnchanged();
}

TEST_F(Loading, APipeNamedLikeALanguageFileIsNotWaitedOn)
{
    // Reading a pipe would block the start for ever; it is no language file.
    const QString path = dir.filePath("Pipe.ini");
    // Nothing ever writes to this pipe, so an ordinary open for reading would hang the test. The
    // file type has to be checked before opening.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    r.catalogue.LoadTranslations(path);
    EXPECT_EQ(r.messages, QStringList{"Unable to load language file " + path});
    expectUnchanged();
}

struct BadFile {
    const char* name;
    QByteArray bytes;
    // googletest finds this by argument-dependent lookup and prints the case name instead of the
    // raw bytes.
    friend void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }
};

// Loading is a plain fixture without a parameter; adding WithParamInterface lets the bad files
// reuse its starting catalogue and expectUnchanged().
class BadFiles : public Loading, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadFiles, AreRefusedWithAMessageNamingTheFile)
{
    const QString path = writeBytes(dir.filePath("Bad.ini"), GetParam().bytes);
    r.catalogue.LoadTranslations(path);
    // Must be fatal: front() on an empty list is undefined behaviour.
    ASSERT_EQ(r.messages.size(), 1);
    EXPECT_TRUE(r.messages.front().startsWith("Unable to load language file " + path + ": ")) << r.messages.front().toStdString();
    // Several of the bad files begin with a valid "MsgSplitDone" pair. The old text must survive,
    // so a file has to be accepted as a whole before any of its pairs is applied.
    expectUnchanged();
}

QByteArray oversized()
{
    // Valid pairs, one byte over the limit.
    QByteArray bytes;
    const QByteArray line = "MsgSplitDone=Too big\n";
    // Runs until the limit is passed, so at least MaxFileSize + 1 bytes exist and left() below
    // cuts to exactly that size.
    while (bytes.size() <= TAppLanguages::MaxFileSize)
        bytes += line;
    return bytes.left(TAppLanguages::MaxFileSize + 1);
}

// The cases with NUL bytes pass their length (20 and 10), since QByteArray would otherwise stop at
// the first NUL. The UTF-16 bytes are all valid UTF-8 as well, so decoding alone would not refuse
// them.
INSTANTIATE_TEST_SUITE_P(Cases, BadFiles,
                         ::testing::Values(BadFile{"BinaryWithNulBytes", QByteArray("MsgSplitDone=x\0\0\0\x01\xff\xfe", 20)},
                                           BadFile{"Latin1InsteadOfUtf8", QByteArray("MsgSplitDone=Termin\xe9\n")},
                                           BadFile{"Utf8CutOffAtTheEnd", QByteArray("MsgSplitDone=Fertig \xc3")},
                                           BadFile{"Utf16WithoutByteOrderMark", QByteArray("M\0s\0g\0=\0x\0", 10)},
                                           BadFile{"LargerThanAnyLanguageFile", oversized()}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(Loading, AFileAtTheSizeLimitIsStillRead)
{
    QByteArray bytes = "MsgSplitDone=Limit\n";
    // Line ends fill the file to exactly MaxFileSize without adding pairs. Together with
    // oversized() this fixes the limit as inclusive: MaxFileSize is read, one byte more is
    // refused.
    bytes += QByteArray(TAppLanguages::MaxFileSize - bytes.size(), '\n');
    r.catalogue.LoadTranslations(writeBytes(dir.filePath("Big.ini"), bytes));
    EXPECT_TRUE(r.messages.isEmpty());
    EXPECT_EQ(r.catalogue.getTranslation("MsgSplitDone"), "Limit");
}

TEST_F(Loading, UnreadableFileShowsTheSystemReason)
{
    const PermissionsBinding binding;
    // A privileged process can read a file whatever its permission bits say, and then there would
    // be no failure to observe.
    if (!binding.holds())
        GTEST_SKIP() << binding.why().toStdString();
    const QString path = writeBytes(dir.filePath("Locked.ini"), "MsgSplitDone=secret\n");
    // An empty set takes away every permission, the owner's included. The temporary folder can
    // still delete the file, since that needs write access to the folder only.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
    r.catalogue.LoadTranslations(path);
    ASSERT_EQ(r.messages.size(), 1);
    EXPECT_TRUE(r.messages.front().startsWith("Unable to load language file " + path + ": "));
    expectUnchanged();
}

TEST_F(Loading, AFileThatFailsWhileBeingReadShowsTheSystemReason)
{
    // Linux's view of a process's own memory opens as a regular file but fails on read.
    const QString path = QStringLiteral("/proc/self/mem");
    // Skips systems without this entry. Where it exists it passes the file type check and opens,
    // so the error comes only with the read; code that ignored it would take the file for an empty
    // one and show no message.
    if (!QFileInfo(path).isFile())
        GTEST_SKIP() << "no file here that fails on read";
    r.catalogue.LoadTranslations(path);
    ASSERT_EQ(r.messages.size(), 1);
    EXPECT_TRUE(r.messages.front().startsWith("Unable to load language file " + path + ": ")) << r.messages.front().toStdString();
    expectUnchanged();
}

TEST(LoadingWithoutSink, FailuresDoNotNeedAMessageBox)
{
    // The quiet command line may run without a sink; a failure must still be harmless.
    TAppLanguages catalogue(nullptr);
    catalogue.LoadTranslations(QStringLiteral("no/such/folder/English.ini"));
    EXPECT_TRUE(catalogue.FProperties().isEmpty());
}

TEST(LoadingManyPairs, ManyKeysAndRemovalsStayFast)
{
    // Tens of thousands of distinct keys, then all removed again front to back: a
    // load must not grow quadratically with the file (checked by finishing at all
    // within the test runner's timeout, not by a clock).
    QByteArray bytes;
    constexpr int count = 40000;
    for (int i = 0; i < count; ++i)
        bytes += "key" + QByteArray::number(i) + "=v\n";
    // Removes all keys but the last, in the order they were added, which is the costly direction
    // for a list that closes up after each removal. "KEY0" has to remove "key0", so letter case is
    // ignored.
    for (int i = 0; i < count - 1; ++i)
        bytes += "KEY" + QByteArray::number(i) + "=\n";
    // About 818,000 bytes are written; above the limit the file would be refused and the test
    // would measure nothing.
    ASSERT_LT(bytes.size(), TAppLanguages::MaxFileSize);
    QTemporaryDir dir;
    RecordingCatalogue r;
    r.catalogue.LoadTranslations(writeBytes(dir.filePath("many.ini"), bytes));
    EXPECT_TRUE(r.messages.isEmpty());
    const QString last = "key" + QString::number(count - 1) + "=v";
    EXPECT_EQ(r.catalogue.FProperties(), QStringList{last});
    // A third spelling, "Key39999", must still find the surviving pair, so the lookup survives the
    // mass removal.
    EXPECT_EQ(r.catalogue.getTranslation("Key" + QString::number(count - 1)), "v");
}

}  // namespace
