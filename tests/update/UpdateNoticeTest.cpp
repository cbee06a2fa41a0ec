/*
 * Follows an update announcement from its JSON document to the caption of a label and on to the
 * browser. The tests feed a document to parseUpdateInfo, which takes it over as a whole or leaves
 * the earlier state alone, and then read the result from the notice or from the label state its
 * sink wrote. A click passes the stored address to an opener, which in the shared fixture is the
 * real ShellOpen. Tests that click therefore run with Qt's URL handlers pointed at a recorder,
 * registered before the test body and removed after it.
 */
#include "LoopbackHttpServer.h"
#include "update/ShellOpen.h"
#include "update/UpdateNotice.h"

#include <QDesktopServices>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

const QString Running = QStringLiteral("5.2.3.4");

// The notice as the window would wire it: a catalogue, a fixed running version and a
// label that remembers what it was told.
struct NoticeFixture {
    // Empty at first, so the lookup yields a null string and the caption uses the fallback text.
    QHash<QString, QString> catalogue;
    bool labelVisible = false;
    QString labelText;
    // Counts calls of the sink, not changes, so a call that repeats the same values shows up too.
    int labelUpdates = 0;
    // Declared last and so destroyed first: the members its callbacks write to are still alive
    // while it goes away.
    UpdateNotice notice;

    // The callbacks capture this, so the fixture has to stay where it was built; those of a copy
    // would still write to the original.
    NoticeFixture()
    {
        notice.setRunningVersion(Running);
        notice.setTranslation([this](const QString& key) { return catalogue.value(key); });
        notice.setNoticeSink([this](bool visible, const QString& caption) {
            labelVisible = visible;
            labelText = caption;
            ++labelUpdates;
        });
        // This is the real opener. A test that clicks an accepted address needs the handlers of
        // BrowserSpy, or the address would go to the desktop.
        notice.setAddressOpener([](const QString& address) { return ShellOpen(address); });
    }
};

// Keeps every address the program hands to the browser, for all schemes that matter.
class BrowserSpy : public ::testing::Test {
protected:
    UrlRecorder recorder;
    // Includes schemes that must be refused, so that opening one by mistake is recorded instead of
    // reaching a program on the machine.
    const QStringList schemes{"http", "https", "file", "javascript", "ftp", "mailto", "data"};

    void SetUp() override
    {
        // Qt finds the method by the name "open" at run time, so renaming it in the recorder
        // breaks the tests without a compile error.
        for (const QString& scheme : schemes)
            QDesktopServices::setUrlHandler(scheme, &recorder, "open");
    }
    void TearDown() override
    {
        // Handlers belong to the whole process, so the same list is walked again to release them
        // before the recorder is destroyed.
        for (const QString& scheme : schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
};

// ---- documents that are accepted -------------------------------------------------

struct GoodDocument {
    const char* json;
    const char* version;
    // Compared letter for letter: an address in capitals must come back in capitals, not
    // normalised.
    const char* url;
};

class AcceptedDocument : public ::testing::TestWithParam<GoodDocument> {};

TEST_P(AcceptedDocument, SetsVersionAndAddress)
{
    NoticeFixture f;
    ASSERT_TRUE(f.notice.parseUpdateInfo(QString::fromUtf8(GetParam().json))) << GetParam().json;
    EXPECT_EQ(f.notice.knownVersion(), QString::fromUtf8(GetParam().version));
    EXPECT_EQ(f.notice.updateUrl(), QString::fromUtf8(GetParam().url));
}

// The long row of zeros has a slightly longer partner among the refused documents; together they
// pin the length limit from both sides, so a change of the limit has to touch both tables.
INSTANTIATE_TEST_SUITE_P(
    Table, AcceptedDocument,
    ::testing::Values(
        GoodDocument{R"({"version":"5.3","url":"https://www.example.org/get"})", "5.3", "https://www.example.org/get"},
        GoodDocument{R"({"version":"5.3","url":"http://www.example.org/get"})", "5.3", "http://www.example.org/get"},
        // Letter case of the scheme does not matter.
        GoodDocument{R"({"version":"5.3","url":"HTTPS://WWW.EXAMPLE.ORG/get"})", "5.3", "HTTPS://WWW.EXAMPLE.ORG/get"},
        GoodDocument{R"({"version":"5.3","url":"HtTp://example.org:8080/a?b=c#d"})", "5.3", "HtTp://example.org:8080/a?b=c#d"},
        // A number is taken by its text.
        GoodDocument{R"({"version":5.3,"url":"https://example.org/"})", "5.3", "https://example.org/"},
        GoodDocument{R"({"version":6,"url":"https://example.org/"})", "6", "https://example.org/"},
        // Other members are ignored, whatever they hold.
        GoodDocument{R"({"notes":["a",{"b":1}],"version":"7.0.0.1","url":"https://example.org/x","run":"rm -rf /"})", "7.0.0.1",
                     "https://example.org/x"},
        // The longest version that is shown.
        GoodDocument{
            R"({"version":"9.00000000000000000000000000000000000000000000000000000000000000","url":"https://example.org/"})",
            "9.00000000000000000000000000000000000000000000000000000000000000", "https://example.org/"},
        GoodDocument{" \n{\"version\" : \"7.1\" , \"url\" : \"https://example.org/\"}\n ", "7.1", "https://example.org/"}));

// ---- documents that are refused ---------------------------------------------------

class RefusedDocument : public ::testing::TestWithParam<const char*> {};

// Starts from an accepted document, because on a fresh notice a refusal could not be told from a
// reset. Version 6.0 is newer than the running one, so the label is already visible and must stay
// so.
TEST_P(RefusedDocument, ChangesNothing)
{
    NoticeFixture f;
    ASSERT_TRUE(f.notice.parseUpdateInfo(R"({"version":"6.0","url":"https://example.org/old"})"));
    // Taken after the first document, whose own label update must not be counted.
    const int updates = f.labelUpdates;

    EXPECT_FALSE(f.notice.parseUpdateInfo(QString::fromUtf8(GetParam()))) << GetParam();
    EXPECT_EQ(f.notice.knownVersion(), "6.0");
    EXPECT_EQ(f.notice.updateUrl(), "https://example.org/old");
    EXPECT_EQ(f.labelUpdates, updates) << "a refused document must not touch the label";
    EXPECT_TRUE(f.labelVisible);
}

// The rows move from text that is not a JSON object, through a missing or wrongly typed version,
// to addresses with another scheme, no scheme or no host. The javascript row needs the delimiter j
// because its text contains a parenthesis followed by a quote, which would end a plain raw string.
// The row with \xae is split before "exe" because a hex escape takes in all hex digits that
// follow, and the e would become part of it.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedDocument,
    ::testing::Values(
        "", "not json", "{\"version\":\"9.0\",\"url\":\"https://example.org/\"", "[1,2]",
        R"([{"version":"9.0","url":"https://example.org/"}])", "\"9.0\"", "9.0", "null", "{}",
        R"({"url":"https://example.org/"})", R"({"version":"","url":"https://example.org/"})",
        R"({"version":null,"url":"https://example.org/"})", R"({"version":true,"url":"https://example.org/"})",
        R"({"version":["9.0"],"url":"https://example.org/"})", R"({"version":{"v":"9"},"url":"https://example.org/"})",
        R"({"version":"9.0"})", R"({"version":"9.0","url":""})", R"({"version":"9.0","url":5})",
        R"({"version":"9.0","url":null})", R"({"version":"9.0","url":"file:///etc/passwd"})",
        R"({"version":"9.0","url":"/home/user/setup.sh"})", R"({"version":"9.0","url":"C:\\setup.exe"})",
        R"j({"version":"9.0","url":"javascript:alert(1)"})j", R"({"version":"9.0","url":"ftp://example.org/f"})",
        R"({"version":"9.0","url":"mailto:a@example.org"})", R"({"version":"9.0","url":"data:text/html,hi"})",
        R"({"version":"9.0","url":"www.example.org/get"})", R"({"version":"9.0","url":"https://"})",
        R"({"version":"9.0","url":"https:///path"})", R"({"version":"9.0","url":"http:relative"})",
        R"({"version":"9.0","url":"https://exa mple.org/"})",
        // A version the window cannot show as one short line.
        R"({"version":"9.0\n<b>x</b>","url":"https://example.org/"})",
        "{\"version\":\"9.0\xe2\x80\xae"
        "exe\",\"url\":\"https://example.org/\"}",
        R"({"version":"9.00000000000000000000000000000000000000000000000000000000000000000","url":"https://example.org/"})"));

// ---- composing the notice ---------------------------------------------------------

TEST(UpdateNoticeCaption, NewerVersionShowsFallbackTextSpaceAndVersion)
{
    NoticeFixture f;
    ASSERT_TRUE(f.notice.parseUpdateInfo(R"({"version":"5.3","url":"https://example.org/"})"));
    EXPECT_TRUE(f.labelVisible);
    EXPECT_EQ(f.labelText, "New version available: 5.3");
    EXPECT_TRUE(f.notice.isShown());
    // The sink and the getter must agree, so a window may use either.
    EXPECT_EQ(f.notice.caption(), f.labelText);
}

TEST(UpdateNoticeCaption, WithoutCatalogueTheFallbackIsUsed)
{
    UpdateNotice notice;
    notice.setRunningVersion(Running);
    // Neither a sink nor a translation is set, so accepting a document has to work without both.
    ASSERT_TRUE(notice.parseUpdateInfo(R"({"version":"5.3","url":"https://example.org/"})"));
    EXPECT_EQ(notice.caption(), "New version available: 5.3");
}

TEST(UpdateNoticeCaption, IsComposedAgainAfterAChangeOfLanguage)
{
    NoticeFixture f;
    ASSERT_TRUE(f.notice.parseUpdateInfo(R"({"version":"5.2.4.0","url":"https://example.org/"})"));
    ASSERT_EQ(f.labelText, "New version available: 5.2.4.0");

    // Changing the catalogue alone does not touch the label; showUpdateNotice looks the key up
    // again and rebuilds the caption from the stored version.
    f.catalogue.insert("MsgUpdateAvailable", QString::fromUtf8("Neue Version verf\xc3\xbcgbar:"));
    f.notice.showUpdateNotice();
    EXPECT_TRUE(f.labelVisible);
    EXPECT_EQ(f.labelText, QString::fromUtf8("Neue Version verf\xc3\xbcgbar: 5.2.4.0"));

    // Back to a language without the key: the fallback again, same version.
    f.catalogue.clear();
    f.notice.showUpdateNotice();
    EXPECT_EQ(f.labelText, "New version available: 5.2.4.0");
}

TEST(UpdateNoticeCaption, AcceptedButNotNewerStaysHidden)
{
    for (const char* version : {"5.2.3.9", "5.2", "5.2.3.4", "4.99", "5.x.9"}) {
        NoticeFixture f;
        const QString document = QStringLiteral(R"({"version":"%1","url":"https://example.org/"})").arg(QLatin1String(version));
        EXPECT_TRUE(f.notice.parseUpdateInfo(document)) << version;
        // Being accepted means being well formed, not being newer, so the version is stored
        // although nothing is shown.
        EXPECT_EQ(f.notice.knownVersion(), QLatin1String(version));
        EXPECT_FALSE(f.labelVisible) << version;
        EXPECT_FALSE(f.notice.isShown()) << version;
    }
}

TEST(UpdateNoticeCaption, ComparesWithTheRunningVersionOfTheSource)
{
    NoticeFixture f;
    QString running = QStringLiteral("5.2.3.4");
    // Captured by reference, so the later assignment to running is what the notice sees when it
    // asks again.
    f.notice.setVersionSource([&running] { return running; });
    ASSERT_TRUE(f.notice.parseUpdateInfo(R"({"version":"5.3","url":"https://example.org/"})"));
    EXPECT_TRUE(f.labelVisible);
    // The first three positions now equal those of 5.3, read as 5.3.0, so the announced version is
    // no longer newer and the label must be hidden again.
    running = QStringLiteral("5.3.0.0");
    f.notice.showUpdateNotice();
    EXPECT_FALSE(f.labelVisible);
}

TEST(UpdateNoticeCaption, DefaultRunningVersionIsTheBuildsFourNumbers)
{
    UpdateNotice notice;
    EXPECT_EQ(notice.runningVersion(), buildVersionString());
    EXPECT_EQ(buildVersionString().split('.').size(), 4);
}

TEST(UpdateNoticeCaption, ResetHidesAndForgets)
{
    NoticeFixture f;
    ASSERT_TRUE(f.notice.parseUpdateInfo(R"({"version":"5.3","url":"https://example.org/"})"));
    f.notice.reset();
    EXPECT_FALSE(f.labelVisible);
    EXPECT_TRUE(f.notice.knownVersion().isEmpty());
    EXPECT_TRUE(f.notice.updateUrl().isEmpty());
    // Showing again after a reset must not bring the old caption back, since no version is left to
    // announce.
    f.notice.showUpdateNotice();
    EXPECT_FALSE(f.labelVisible);
}

TEST(UpdateMemberText, TakesStringsAndNumbersByTheirText)
{
    const QJsonObject o =
        QJsonDocument::fromJson(
            R"({"s":"5.3","i":5,"d":5.3,"big":12345678901,"neg":-2,"exp":1e3,"t":true,"n":null,"a":[1],"o":{}})")
            .object();
    EXPECT_EQ(updateMemberText(o.value("s")), "5.3");
    EXPECT_EQ(updateMemberText(o.value("i")), "5");
    EXPECT_EQ(updateMemberText(o.value("d")), "5.3");
    // Larger than a 32-bit integer can hold, so the conversion must not pass through int.
    EXPECT_EQ(updateMemberText(o.value("big")), "12345678901");
    EXPECT_EQ(updateMemberText(o.value("neg")), "-2");
    // The text comes from the parsed value, not from the spelling in the document: 1e3 becomes
    // 1000.
    EXPECT_EQ(updateMemberText(o.value("exp")), "1000");
    // The key "missing" is not in the object, so value() returns an undefined value, which must
    // give empty text just like the wrong types.
    for (const char* empty : {"t", "n", "a", "o", "missing"})
        EXPECT_TRUE(updateMemberText(o.value(QLatin1String(empty))).isEmpty()) << empty;
}

// ---- opening the address ----------------------------------------------------------

using NoticeClick = BrowserSpy;

TEST_F(NoticeClick, OpensTheAnnouncedAddressOnce)
{
    NoticeFixture f;
    ASSERT_TRUE(f.notice.parseUpdateInfo(R"({"version":"5.3","url":"https://www.example.org/get?x=1"})"));
    EXPECT_TRUE(f.notice.labelUpdateClick());
    // Stops the test on an empty list, where first() must not be called.
    ASSERT_EQ(recorder.opened.size(), 1);
    EXPECT_EQ(recorder.opened.first(), QUrl("https://www.example.org/get?x=1"));
}

TEST_F(NoticeClick, OpensNothingWithoutAnAcceptedDocument)
{
    NoticeFixture f;
    EXPECT_FALSE(f.notice.labelUpdateClick());
    // The click after this refusal shows that the file address was not kept for later use.
    EXPECT_FALSE(f.notice.parseUpdateInfo(R"({"version":"5.3","url":"file:///etc/passwd"})"));
    EXPECT_FALSE(f.notice.labelUpdateClick());
    EXPECT_TRUE(recorder.opened.isEmpty());
}

TEST_F(NoticeClick, OpensNothingWithoutAnOpener)
{
    NoticeFixture f;
    // Replaces the fixture's opener with an empty one; the click must then answer false even
    // though an address is known.
    f.notice.setAddressOpener({});
    ASSERT_TRUE(f.notice.parseUpdateInfo(R"({"version":"5.3","url":"https://www.example.org/"})"));
    EXPECT_FALSE(f.notice.labelUpdateClick());
    EXPECT_TRUE(recorder.opened.isEmpty());
}

TEST_F(NoticeClick, HandsTheOpenerTheAnnouncedAddress)
{
    NoticeFixture f;
    QStringList asked;
    // Answers false although it was called, so the result of the click can be traced to the opener
    // and not to the mere presence of an address.
    f.notice.setAddressOpener([&asked](const QString& address) {
        asked.append(address);
        return false;
    });
    ASSERT_TRUE(f.notice.parseUpdateInfo(R"({"version":"5.3","url":"https://www.example.org/get?x=1"})"));
    EXPECT_FALSE(f.notice.labelUpdateClick()) << "the opener's answer is the click's";
    EXPECT_EQ(asked, QStringList{QStringLiteral("https://www.example.org/get?x=1")});
    EXPECT_TRUE(recorder.opened.isEmpty());
}

using ShellOpenTest = BrowserSpy;

TEST_F(ShellOpenTest, OpensOnlyWebAddresses)
{
    struct Case {
        const char* target;
        bool opened;
    };
    const Case cases[] = {
        {"https://www.example.org/", true},
        {"http://example.org/a", true},
        {"HTTPS://EXAMPLE.ORG/", true},
        {"file:///etc/passwd", false},
        {"/etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org/", false},
        {"mailto:a@example.org", false},
        {"data:text/html,hi", false},
        {"", false},
        {"https://", false},
        {"example.org", false},
    };
    for (const Case& c : cases) {
        // The recorder is shared by all rows, so leftovers would spoil the count of the next one.
        recorder.opened.clear();
        EXPECT_EQ(ShellOpen(QString::fromUtf8(c.target), QString()), c.opened) << c.target;
        // The return value alone is not enough: this checks that an accepted address did reach the
        // handler, once, and that a refused one did not.
        EXPECT_EQ(recorder.opened.size(), c.opened ? 1 : 0) << c.target;
        // isWebAddress must give the same answer as ShellOpen, so a change to the rule has to keep
        // both in step.
        EXPECT_EQ(isWebAddress(QString::fromUtf8(c.target)), c.opened) << c.target;
    }
}

}  // namespace
