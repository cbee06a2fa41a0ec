/*
 * Drives the update checker against a loopback server and watches what reaches the notice. A test
 * sets a route, starts a check and lets the main event loop run until checkFinished arrives; the
 * notice's sink then shows in the label fields whether a caption was displayed. The fixture's
 * server answers from the main thread, so tests that must hold back main-thread events use a
 * ServerThread instead. Workers are counted across the whole process, which is why the fixture
 * waits for that count to reach zero after each test. Quitting the application is tried in a child
 * process.
 */
#include "LoopbackHttpServer.h"
#include "update/UpdateChecker.h"

#include <QDeadlineTimer>
#include <QSet>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

using Mode = LoopbackHttpServer::Mode;

// Long enough for any loopback exchange on a loaded machine; the checks themselves
// end much sooner (their timeouts are shortened below where a test needs it).
constexpr int Deadline = 15000;

const QByteArray GoodDocument = R"({"version":"9.1.0","url":"https://www.example.org/get"})";
const QString GoodCaption = QStringLiteral("New version available: 9.1.0");

QByteArray json(const QByteArray& body, const QByteArray& contentType = "application/json")
{
    // The content type can be replaced because the checker takes the charset from it.
    return LoopbackHttpServer::response(200, body, {{"Content-Type", contentType}});
}

// gzip (RFC 1952) of {"version":"9.1.0","url":"https://www.example.org/gz"}
const QByteArray GzipDocument("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xab\x56\x2a\x4b\x2d\x2a\xce\xcc\xcf\x53\xb2\x52\xb2\xd4"
                              "\x33\xd4\x33\x50\xd2\x51\x2a\x2d\xca\x01\xf2\x32\x4a\x4a\x0a\x8a\xad\xf4\xf5\xcb\xcb\xcb\xf5\x52"
                              "\x2b\x12\x73\x0b\x72\x52\xf5\xf2\x8b\xd2\xf5\xd3\xab\x94\x6a\x01\x8f\x96\xf2\x91\x36\x00\x00\x00",
                              72);

// gzip of the same document with a member "pad" of 100000 letters: 194 bytes that
// unpack to 100063, a valid update document if the limit were not applied.
const QByteArray GzipBomb("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xed\xca\x41\x0a\xc2\x30\x00\x00\xc1\xbf\xe4\x2c\x89\x1e"
                          "\xed\x6f\x0a\x86\x2a\x54\x1b\xd2\x6a\x44\xf1\xef\xe6\x19\x3d\xcc\xdc\x16\xf6\x1b\x5e\xb9\xae\xb7"
                          "\xe5\x11\x86\x70\x8e\xa7\x78\x0c\x87\xf0\xac\x73\xaf\xeb\xb6\x95\x75\x48\xa9\xb5\x16\xf3\x7b\xbc"
                          "\x97\x39\xc7\xa5\x4e\x69\xfa\xf4\xa5\x8c\x97\xbe\x8c\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                          "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                          "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                          "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                          "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xc0\x6e\x85\xdf\x1f\xfe\x89\x71\xe9\xdf\x86"
                          "\x01\x00",
                          194);

// A valid update document padded (inside an ignored member) to exactly size bytes.
QByteArray paddedDocument(qsizetype size)
{
    // The head has 62 bytes and the tail 2, so 65536 bytes take 65472 letters of padding. A size
    // below 64 would make the count negative.
    const QByteArray head = R"({"version":"9.1.0","url":"https://www.example.org/get","pad":")";
    const QByteArray tail = "\"}";
    return head + QByteArray(size - head.size() - tail.size(), 'a') + tail;
}

// Holds a server, a notice and a checker wired together. The label fields stand in for the
// window's label and are written by the notice's sink, which runs whenever the notice reports a
// change.
class UpdateCheck : public ::testing::Test {
protected:
    LoopbackHttpServer server;
    UpdateNotice notice;
    // A pointer, so that a test can destroy the checker in the middle of a check, as closing the
    // window would. It is declared after the notice it refers to and so would also be destroyed
    // before it.
    std::unique_ptr<UpdateChecker> checker;
    // Counts sink calls, so a test can tell that nothing was delivered even where a delivery would
    // leave the label looking the same.
    int labelUpdates = 0;
    bool labelVisible = false;
    QString labelText;

    void SetUp() override
    {
        notice.setRunningVersion(QStringLiteral("5.2.3.4"));
        // The sink is set before the checker exists, so no change of the notice can go unrecorded.
        notice.setNoticeSink([this](bool visible, const QString& caption) {
            ++labelUpdates;
            labelVisible = visible;
            labelText = caption;
        });
        checker = std::make_unique<UpdateChecker>(notice);
        setEndpoint("/updates/folioweave.json");
    }

    void TearDown() override
    {
        // The checker goes first, so the wait below also covers a worker whose check was still
        // open when the test ended.
        checker.reset();
        // Every worker ends and frees itself; none may be left for the next test.
        EXPECT_TRUE(waitUntil([] { return UpdateChecker::runningCheckCount() == 0; }, Deadline));
    }

    void setEndpoint(const QByteArray& path, int connectMs = 4000, int responseMs = 4000, int totalMs = 20000)
    {
        // Builds a fresh set of options, so timeouts shortened by an earlier call do not carry
        // over. The defaults leave ample time for a loopback answer; a test on timeouts shortens
        // the one it is about.
        UpdateCheckOptions options;
        options.endpoint = server.url(path);
        options.connectTimeoutMs = connectMs;
        options.responseTimeoutMs = responseMs;
        options.totalTimeoutMs = totalMs;
        checker->setOptions(options);
    }

    // Runs one check to its end and tells whether the notice was shown.
    bool runCheck(const QString& setting = QString())
    {
        // The spy must exist before the check starts, or a quick end could be missed.
        QSignalSpy finished(checker.get(), &UpdateChecker::checkFinished);
        EXPECT_TRUE(checker->initUpdateCheck(setting));
        // The count is looked at first because wait() waits for a further signal: had the check
        // already ended, it would sit out the whole deadline and report a failure. A setting of
        // "0" starts no check and so cannot be run through this helper.
        EXPECT_TRUE(finished.count() > 0 || finished.wait(Deadline)) << "the worker never ended";
        return labelVisible;
    }
};

TEST_F(UpdateCheck, Status200ShowsTheNotice)
{
    server.route("/updates/folioweave.json", json(GoodDocument));
    // The plain successful path: caption, stored version and stored address must all come from the
    // document, and a single request must have been enough.
    EXPECT_TRUE(runCheck());
    EXPECT_EQ(labelText, GoodCaption);
    EXPECT_EQ(notice.knownVersion(), "9.1.0");
    EXPECT_EQ(notice.updateUrl(), "https://www.example.org/get");
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().path, "/updates/folioweave.json");
}

TEST_F(UpdateCheck, SendsProductAndRunningVersionAsUserAgent)
{
    // Replaces the fixture's version before the check starts, so the header has to carry the
    // current value and not one taken when the checker was made.
    notice.setRunningVersion(QStringLiteral("1.2.3.4"));
    server.route("/updates/folioweave.json", json(GoodDocument));
    runCheck();
    ASSERT_EQ(server.requests().size(), 1);
    // The server stores header names in lower case, hence this spelling.
    EXPECT_EQ(server.requests().first().headers.value("user-agent"), "Folioweave/1.2.3.4");
}

TEST_F(UpdateCheck, OtherStatusesShowNothing)
{
    // The body is a valid update document for each status, so the status alone has to be what
    // rejects it. 201, 203 and 206 are successes in HTTP, yet only 200 may be accepted.
    for (int status : {404, 500, 201, 203, 206, 304}) {
        server.route("/updates/folioweave.json",
                     LoopbackHttpServer::response(status, GoodDocument, {{"Content-Type", "application/json"}}));
        EXPECT_FALSE(runCheck()) << status;
        EXPECT_TRUE(notice.knownVersion().isEmpty()) << status;
    }
}

TEST_F(UpdateCheck, StartHidesTheNoticeOfAnEarlierCheck)
{
    server.route("/updates/folioweave.json", json(GoodDocument));
    // Without a notice shown here, the checks below would pass without proving anything.
    ASSERT_TRUE(runCheck());
    server.route("/updates/folioweave.json", LoopbackHttpServer::response(404, ""));
    EXPECT_FALSE(runCheck());
    EXPECT_TRUE(notice.knownVersion().isEmpty());
    EXPECT_TRUE(notice.updateUrl().isEmpty());
}

TEST_F(UpdateCheck, FollowsRedirectionsUpToFive)
{
    server.route("/doc", json(GoodDocument));
    for (int hops : {1, 3, 5}) {
        // Each length gets its own prefix, so routes of one chain are not mistaken for those of
        // another.
        const QByteArray prefix = "/chain" + QByteArray::number(hops) + "-";
        server.redirectChain(prefix, hops, "/doc");
        setEndpoint(prefix + "1");
        // The server's request list grows through the whole test; this mark leaves out the
        // requests of earlier rounds.
        const qsizetype before = server.requests().size();
        EXPECT_TRUE(runCheck()) << hops << " redirections";
        // Every hop was asked for (Qt may ask a hop twice when it reuses a connection
        // that the server has just closed; that is the client's retry, not a new hop).
        QSet<QByteArray> asked;
        for (qsizetype i = before; i < server.requests().size(); ++i)
            asked.insert(server.requests().at(i).path);
        // A chain of 3 asks for /chain3-1, /chain3-2, /chain3-3 and /doc, which makes 4 different
        // paths.
        EXPECT_EQ(asked.size(), hops + 1) << hops;
        EXPECT_TRUE(asked.contains("/doc")) << hops;
    }
}

TEST_F(UpdateCheck, GivesUpOnSixRedirectionsInARow)
{
    server.route("/doc", json(GoodDocument));
    server.redirectChain("/long-", 6, "/doc");
    setEndpoint("/long-1");
    EXPECT_FALSE(runCheck());
    // The six chain addresses may be asked for, since the limit is reached by the answer of
    // /long-6. What must not happen is the request that would follow it.
    for (const auto& request : server.requests())
        EXPECT_NE(request.path, "/doc") << "the document behind the sixth redirection was fetched";
}

TEST_F(UpdateCheck, DoesNotFollowARedirectionToAnotherKindOfAddress)
{
    // A local file, another protocol and an address that carries its content in itself: a
    // redirection may not lead the checker to any of them.
    for (const QByteArray location : {"file:///etc/hostname", "ftp://127.0.0.1/doc", "data:,{}"}) {
        server.route("/updates/folioweave.json", LoopbackHttpServer::response(302, "", {{"Location", location}}));
        EXPECT_FALSE(runCheck()) << location.constData();
    }
}

TEST_F(UpdateCheck, UnpacksAGzipBody)
{
    server.route(
        "/updates/folioweave.json",
        LoopbackHttpServer::response(200, GzipDocument, {{"Content-Type", "application/json"}, {"Content-Encoding", "gzip"}}));
    EXPECT_TRUE(runCheck());
    // This address ends in /gz, unlike that of the plain document, so it can only have come from
    // the unpacked body.
    EXPECT_EQ(notice.updateUrl(), "https://www.example.org/gz");
    ASSERT_EQ(server.requests().size(), 1);
    // The client must itself have offered gzip, otherwise a server would have no ground to send
    // it.
    EXPECT_TRUE(server.requests().first().headers.value("accept-encoding").contains("gzip"));
}

TEST_F(UpdateCheck, DecodesTheDeclaredCharset)
{
    // "9.1.0.été" in Latin-1: é is the single byte E9, invalid on its own in UTF-8.
    const QByteArray latin1 = "{\"version\":\"9.1.0.\xe9t\xe9\",\"url\":\"https://www.example.org/get\"}";
    const QString expected = QString::fromUtf8("New version available: 9.1.0.\xc3\xa9t\xc3\xa9");

    server.route("/updates/folioweave.json", json(latin1, "application/json; charset=ISO-8859-1"));
    EXPECT_TRUE(runCheck());
    EXPECT_EQ(labelText, expected);

    // The same charset under another name and in quotes, both of which a header may use.
    server.route("/updates/folioweave.json", json(latin1, "application/json; charset=\"latin1\""));
    EXPECT_TRUE(runCheck());
    EXPECT_EQ(labelText, expected);

    // Undeclared means UTF-8: the same bytes are not valid text then.
    server.route("/updates/folioweave.json", json(latin1));
    EXPECT_FALSE(runCheck());

    server.route("/updates/folioweave.json",
                 json("{\"version\":\"9.1.0.\xc3\xa9t\xc3\xa9\",\"url\":\"https://www.example.org/get\"}"));
    // The accented letters are now two bytes each, so the text is valid without a declared
    // charset.
    EXPECT_TRUE(runCheck());
    EXPECT_EQ(labelText, expected);

    // The document is plain ASCII and would read the same in most charsets; an unknown name must
    // still reject it rather than fall back to a guess.
    server.route("/updates/folioweave.json", json(GoodDocument, "application/json; charset=x-unheard-of"));
    EXPECT_FALSE(runCheck());
}

TEST_F(UpdateCheck, BodyUpTo64KiBIsRead)
{
    // Exactly 65536 bytes, the largest size accepted. The second round leaves out Content-Length,
    // so the limit has to hold for bytes counted on arrival as well as for an announced size.
    server.route("/updates/folioweave.json", json(paddedDocument(64 * 1024)));
    EXPECT_TRUE(runCheck());
    server.route("/updates/folioweave.json", LoopbackHttpServer::response(200, paddedDocument(64 * 1024), {}, false));
    EXPECT_TRUE(runCheck());
}

TEST_F(UpdateCheck, LargerBodyIsDropped)
{
    // Announced by Content-Length.
    server.route("/updates/folioweave.json", json(paddedDocument(64 * 1024 + 1)));
    // One byte over the limit is enough for a refusal.
    EXPECT_FALSE(runCheck());
    // Not announced: the body simply goes on until the connection closes.
    server.route("/updates/folioweave.json", LoopbackHttpServer::response(200, paddedDocument(1024 * 1024), {}, false));
    EXPECT_FALSE(runCheck());
    // Small on the wire, large once unpacked.
    server.route("/updates/folioweave.json", LoopbackHttpServer::response(200, GzipBomb, {{"Content-Encoding", "gzip"}}));
    EXPECT_FALSE(runCheck());
    EXPECT_TRUE(notice.knownVersion().isEmpty());
}

TEST_F(UpdateCheck, SettingZeroMakesNoRequest)
{
    server.route("/updates/folioweave.json", json(GoodDocument));
    // False means that no check was started, so there is no checkFinished to wait for.
    EXPECT_FALSE(checker->initUpdateCheck(QStringLiteral("0")));
    EXPECT_FALSE(checker->isRunning());
    EXPECT_EQ(UpdateChecker::runningCheckCount(), 0);
    // Give a connection that should not exist every chance to arrive.
    waitUntil([] { return false; }, 300);
    // Connections are counted when accepted, so even one that sent no request would show up here.
    EXPECT_EQ(server.connectionCount(), 0);
    EXPECT_FALSE(labelVisible);
}

TEST_F(UpdateCheck, AnyOtherSettingChecks)
{
    server.route("/updates/folioweave.json", json(GoodDocument));
    // Only the exact text "0" turns the check off. Similar values such as "00", " 0" or "false"
    // are not read as numbers or switches and leave it on.
    for (const char* setting : {"", "1", "00", " 0", "0 ", "false", "-1"}) {
        EXPECT_TRUE(runCheck(QString::fromLatin1(setting))) << '"' << setting << '"';
    }
    // Seven settings, one connection each.
    EXPECT_EQ(server.connectionCount(), 7);
}

TEST_F(UpdateCheck, SettingZeroStillHidesAnEarlierNotice)
{
    server.route("/updates/folioweave.json", json(GoodDocument));
    ASSERT_TRUE(runCheck());
    EXPECT_FALSE(checker->initUpdateCheck(QStringLiteral("0")));
    // Looked at directly after the call, with no events run in between, so the hiding must happen
    // inside initUpdateCheck and before the setting ends it.
    EXPECT_FALSE(labelVisible);
    EXPECT_TRUE(notice.knownVersion().isEmpty());
}

TEST_F(UpdateCheck, SilentServerNeverBlocksTheWindow)
{
    server.route("/updates/folioweave.json", QByteArray(), Mode::Stall);
    // Short enough to end the test soon, yet long enough for the checks below to find the request
    // still open.
    setEndpoint("/updates/folioweave.json", 300, 300);

    QSignalSpy finished(checker.get(), &UpdateChecker::checkFinished);
    bool mainLoopRan = false;
    ASSERT_TRUE(checker->initUpdateCheck(QString()));
    // The call came back while the request is still open, and the main thread's event
    // loop keeps running meanwhile.
    EXPECT_TRUE(checker->isRunning());
    EXPECT_EQ(finished.count(), 0);
    // A zero timer fires as soon as the event loop gets its turn, so it shows that the loop is not
    // held up.
    QTimer::singleShot(0, [&] { mainLoopRan = true; });
    ASSERT_TRUE(waitUntil([&] { return mainLoopRan; }, Deadline));
    EXPECT_EQ(finished.count(), 0);

    ASSERT_TRUE(finished.count() > 0 || finished.wait(Deadline));
    // A timed-out check must not try again by itself.
    EXPECT_EQ(server.connectionCount(), 1);
    EXPECT_FALSE(labelVisible);
    EXPECT_FALSE(checker->isRunning());
}

TEST_F(UpdateCheck, ConnectionTimeoutEndsAServerThatNeverStartsToAnswer)
{
    // Only the connection timeout is short: the check must end through it.
    server.route("/updates/folioweave.json", QByteArray(), Mode::Stall);
    // The other two limits lie far above the 15 seconds of Deadline, so if one of them had to end
    // the check, the wait below would fail first. The server does accept the connection, so this
    // timeout has to cover the wait for the start of the answer too.
    setEndpoint("/updates/folioweave.json", 200, 60000, 60000);
    QSignalSpy finished(checker.get(), &UpdateChecker::checkFinished);
    ASSERT_TRUE(checker->initUpdateCheck(QString()));
    EXPECT_TRUE(finished.wait(Deadline));
    EXPECT_FALSE(labelVisible);
}

TEST_F(UpdateCheck, ResponseTimeoutEndsAnAnswerThatStops)
{
    // Headers and half the body, then silence: only the response timeout is short.
    const QByteArray partial = LoopbackHttpServer::response(200, GoodDocument).chopped(20);
    // Content-Length announces 55 bytes, of which 35 are sent, so the client knows that more is
    // due and keeps waiting.
    server.route("/updates/folioweave.json", partial, Mode::Stall);
    setEndpoint("/updates/folioweave.json", 60000, 200, 60000);
    QSignalSpy finished(checker.get(), &UpdateChecker::checkFinished);
    ASSERT_TRUE(checker->initUpdateCheck(QString()));
    EXPECT_TRUE(finished.wait(Deadline));
    EXPECT_FALSE(labelVisible);
}

TEST_F(UpdateCheck, TotalTimeoutEndsAServerThatDripsBytes)
{
    // At one byte every 50 ms the announced 60000 bytes would take some 50 minutes. Bytes keep
    // arriving, so a limit on silence would not trip, and the size stays below 64 KiB, so the size
    // limit does not end the check either.
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: 60000\r\n\r\n{\"version\":\"9.1.0\",\"x\":\"";
    server.route("/updates/folioweave.json", head, Mode::Drip);
    setEndpoint("/updates/folioweave.json", 60000, 60000, 300);
    QSignalSpy finished(checker.get(), &UpdateChecker::checkFinished);
    ASSERT_TRUE(checker->initUpdateCheck(QString()));
    EXPECT_TRUE(finished.wait(Deadline));
    EXPECT_FALSE(labelVisible);
}

TEST_F(UpdateCheck, RefusedConnectionIsSilent)
{
    UpdateCheckOptions options;
    {
        // Leaving the block destroys the server, so nothing listens on the port when the check
        // connects to it.
        LoopbackHttpServer closed;  // a port that was just free and is closed again
        options.endpoint = closed.url("/updates/folioweave.json");
    }
    checker->setOptions(options);
    // runCheck also insists on checkFinished, so a refused connection has to end the check in the
    // ordinary way.
    EXPECT_FALSE(runCheck());
}

TEST_F(UpdateCheck, ClosingTheWindowDuringACheckDropsTheAnswer)
{
    // The answer waits in the server until the checker (the window's part) is gone.
    server.route("/updates/folioweave.json", QByteArray(), Mode::Stall);
    ASSERT_TRUE(checker->initUpdateCheck(QString()));
    // The checker may go only once the request has reached the server; earlier, the test would not
    // cover a check in progress.
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }, Deadline));
    // Taken after the start, because starting a check can itself update the label by hiding it.
    const int updatesBefore = labelUpdates;

    checker.reset();
    server.route("/updates/folioweave.json", json(GoodDocument));
    ASSERT_TRUE(waitUntil([] { return UpdateChecker::runningCheckCount() == 0; }, Deadline));
    waitUntil([] { return false; }, 100);  // any stray queued hand-over would run now
    EXPECT_EQ(labelUpdates, updatesBefore);
    EXPECT_TRUE(notice.knownVersion().isEmpty());
}

// Blocks the main thread, without running a single event, until the checker's worker
// has ended: an answer it sent is then queued and not yet handed over.
bool waitForWorkerWithoutEvents(const UpdateChecker& checker)
{
    // Uses sleeps and not waitUntil, since an event loop would deliver the very answer that has to
    // stay queued. The deadline keeps a stuck worker from hanging the test.
    const QDeadlineTimer deadline(Deadline);
    while (checker.isRunning() && !deadline.hasExpired())
        QThread::msleep(5);
    return !checker.isRunning();
}

TEST_F(UpdateCheck, AnswerQueuedWhenTheCheckerGoesIsNeverDelivered)
{
    // The fixture's server needs the main thread's events and could not answer while that thread
    // is blocked, so this one runs in its own thread.
    ServerThread threaded;
    threaded.route("/updates/folioweave.json", json(GoodDocument));
    UpdateCheckOptions options;
    options.endpoint = threaded.url("/updates/folioweave.json");
    checker->setOptions(options);

    ASSERT_TRUE(checker->initUpdateCheck(QString()));
    const int updatesBefore = labelUpdates;
    ASSERT_TRUE(waitForWorkerWithoutEvents(*checker));
    // At this point the worker has ended and its answer waits in the main thread's queue;
    // destroying the checker has to cancel that delivery.
    checker.reset();

    // Runs events again, so a delivery that was not cancelled would happen now and change the
    // count.
    waitUntil([] { return UpdateChecker::runningCheckCount() == 0; }, Deadline);
    EXPECT_EQ(labelUpdates, updatesBefore);
    EXPECT_TRUE(notice.knownVersion().isEmpty());
}

TEST_F(UpdateCheck, AnswerOfAnEarlierCheckIsDroppedWhenANewOneStarts)
{
    ServerThread threaded;
    threaded.route("/updates/folioweave.json", json(GoodDocument));
    UpdateCheckOptions options;
    options.endpoint = threaded.url("/updates/folioweave.json");
    checker->setOptions(options);

    // With "0" the second call starts no check, with "1" it starts one that gets a 404. In both
    // cases the call itself must make the first answer void.
    for (const char* setting : {"0", "1"}) {
        // Set anew in each round, because the previous one left a 404 on this path.
        threaded.route("/updates/folioweave.json", json(GoodDocument));
        ASSERT_TRUE(checker->initUpdateCheck(QString()));
        ASSERT_TRUE(waitForWorkerWithoutEvents(*checker));
        // The second check gets nothing; the first one's queued answer must not count.
        threaded.route("/updates/folioweave.json", LoopbackHttpServer::response(404, ""));
        QSignalSpy finished(checker.get(), &UpdateChecker::checkFinished);
        const bool started = checker->initUpdateCheck(QString::fromLatin1(setting));
        // Waiting without a started check would just run into the deadline.
        if (started) {
            EXPECT_TRUE(finished.wait(Deadline)) << setting;
        }
        waitUntil([] { return UpdateChecker::runningCheckCount() == 0; }, Deadline);
        EXPECT_FALSE(labelVisible) << setting;
        EXPECT_TRUE(notice.knownVersion().isEmpty()) << setting;
    }
}

TEST_F(UpdateCheck, StoppingAllChecksEndsARunningWorkerAtOnce)
{
    server.route("/updates/folioweave.json", QByteArray(), Mode::Stall);
    // No timeout can end the worker within the deadline, so its end has to come from
    // stopRunningChecks.
    setEndpoint("/updates/folioweave.json", 60000, 60000, 60000);
    ASSERT_TRUE(checker->initUpdateCheck(QString()));
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }, Deadline));
    EXPECT_EQ(UpdateChecker::runningCheckCount(), 1);

    EXPECT_TRUE(UpdateChecker::stopRunningChecks(Deadline));
    EXPECT_EQ(UpdateChecker::runningCheckCount(), 0);
    EXPECT_FALSE(checker->isRunning());
    // Lets the event loop run for a moment, so that anything the stopped worker had queued would
    // show itself.
    waitUntil([] { return false; }, 100);
    EXPECT_FALSE(labelVisible);
}

TEST_F(UpdateCheck, ANewCheckReplacesOneStillRunning)
{
    server.route("/slow", QByteArray(), Mode::Stall);
    server.route("/updates/folioweave.json", json(GoodDocument));
    setEndpoint("/slow", 60000, 60000, 60000);
    ASSERT_TRUE(checker->initUpdateCheck(QString()));
    // Makes sure that the first check is waiting on /slow before it is replaced.
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }, Deadline));
    setEndpoint("/updates/folioweave.json");
    EXPECT_TRUE(runCheck());
    // The replaced worker has timeouts of 60 seconds, so it can be gone within the deadline only
    // if the new check ended it.
    EXPECT_TRUE(waitUntil([] { return UpdateChecker::runningCheckCount() == 0; }, Deadline));
}

TEST_F(UpdateCheck, HandOverCanBeRoutedThroughTheWindow)
{
    QStringList received;
    checker->setHandOver([&](const QString& body) { received.append(body); });
    server.route("/updates/folioweave.json", json(GoodDocument));
    runCheck();
    // The hand-over gets the body once, as decoded text and not yet evaluated; the notice is left
    // alone, so the label stays hidden.
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first(), QString::fromUtf8(GoodDocument));
    EXPECT_FALSE(labelVisible) << "the replaced hand-over decides what happens";
}

}  // namespace

namespace {

// Quitting the application while a check waits on a silent server: the worker is
// stopped and freed at aboutToQuit, and no check starts afterwards. Runs in a child
// process, because quitting the application cannot be undone in this one.
void quitWhileACheckRuns()
{
    LoopbackHttpServer server;
    server.route("/updates/folioweave.json", QByteArray(), Mode::Stall);
    UpdateNotice notice;
    bool shown = false;
    // Once true it stays true, so a notice that was shown and then hidden again still counts.
    notice.setNoticeSink([&shown](bool visible, const QString&) { shown = shown || visible; });
    UpdateChecker checker(notice);
    UpdateCheckOptions options;
    options.endpoint = server.url("/updates/folioweave.json");
    options.connectTimeoutMs = options.responseTimeoutMs = options.totalTimeoutMs = 60000;
    checker.setOptions(options);
    // The child reports through its exit code: 2 the check did not start, 3 the deadline passed, 4
    // a worker outlived the quit, 5 a check started after it, 6 a notice was shown, and 0 none of
    // these.
    if (!checker.initUpdateCheck(QString()))
        std::exit(2);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Quits once the request has arrived, so that the worker is surely waiting on the silent
        // server at that moment.
        if (!server.requests().isEmpty())
            QCoreApplication::quit();
    });
    poll.start(10);
    QTimer::singleShot(Deadline, [] { std::exit(3); });
    QCoreApplication::exec();
    // exec() has returned, so the handlers of aboutToQuit have already run and no worker may be
    // left.
    if (UpdateChecker::runningCheckCount() != 0)
        std::exit(4);
    if (checker.initUpdateCheck(QString()))
        std::exit(5);
    std::exit(shown ? 6 : 0);
}

TEST(UpdateCheckDeathTest, QuittingStopsARunningCheck)
{
    // In this style the child starts the test program afresh instead of continuing from a fork,
    // which would carry over the state of threads that do not exist in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(quitWhileACheckRuns(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
