/*
 * Performs one bounded download on its own thread. run() calls fetch(), which starts the request,
 * lets timers and reply signals drive the event loop, and returns decoded text or an empty string.
 * Refusals meet in giveUp, which marks the answer as unusable and aborts the reply; the finished
 * signal then ends the loop.
 */
#include "update/UpdateFetchThread.h"

#include "update/UpdateShutdown.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <memory>

UpdateFetchThread::UpdateFetchThread(const UpdateCheckOptions& options, const QString& userAgent)
    : options_(options)
    , userAgent_(userAgent)
{
    setObjectName(QStringLiteral("Folioweave update check"));
    // Registered until the destructor runs, so a thread that has ended but is not yet deleted
    // still counts.
    registerUpdateThread(this);
}

UpdateFetchThread::~UpdateFetchThread()
{
    unregisterUpdateThread(this);
}

void UpdateFetchThread::stop()
{
    // The flag covers the moments outside the event loop, at the start of fetch() and before the
    // emit; quit() wakes the loop itself.
    requestInterruption();
    quit();  // also ends an event loop that has not started yet
}

void UpdateFetchThread::run()
{
    QString body;
    try {
        // An exception leaving run() would terminate the program, so it becomes an empty body.
        body = fetch();
    } catch (...) {
        body.clear();
    }
    if (!body.isEmpty() && !isInterruptionRequested() && !updateChecksStopping())
        Q_EMIT bodyReady(body);
}

QString UpdateFetchThread::fetch()
{
    if (isInterruptionRequested())
        return {};

    QNetworkAccessManager manager;
    // Declared after the manager, so the reply is destroyed first, while its manager still exists.
    std::unique_ptr<QNetworkReply> reply(manager.get(buildUpdateRequest(options_, userAgent_)));
    QNetworkReply* const r = reply.get();
    QByteArray data;
    bool refused = false;
    const auto giveUp = [&refused, r] {
        refused = true;
        r->abort();
    };
    const auto readBounded = [&] {
        // Asks for one byte more than the limit allows: with a limit of 100 and 80 bytes held, it
        // reads at most 21. Reaching 101 proves the body too long without buffering the rest.
        data += r->read(options_.maxBodyBytes + 1 - data.size());
        if (data.size() > options_.maxBodyBytes)
            giveUp();
    };

    // Qt has no separate connection timeout: this one ends the check when no answer
    // has begun in time; the request's transfer timeout covers silence after that.
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    QTimer totalTimer;
    totalTimer.setSingleShot(true);
    QObject::connect(&connectTimer, &QTimer::timeout, r, giveUp);
    QObject::connect(&totalTimer, &QTimer::timeout, r, giveUp);
    QObject::connect(r, &QNetworkReply::redirected, &connectTimer,
                     [&connectTimer, this] { connectTimer.start(options_.connectTimeoutMs); });
    QObject::connect(r, &QNetworkReply::metaDataChanged, r, [&] {
        const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // connectTimer keeps running here, and the redirected signal restarts it for the next hop.
        // totalTimer is not restarted, so it bounds the whole chain.
        if (status >= 300 && status < 400 && r->hasRawHeader("Location"))
            return;  // a redirection Qt is about to follow (or refuse)
        connectTimer.stop();
        if (status != 200) {
            giveUp();
            return;
        }
        bool known = false;
        const qint64 length = r->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length > options_.maxBodyBytes)
            giveUp();
    });
    QObject::connect(r, &QNetworkReply::readyRead, r, [&] {
        if (!refused)
            readBounded();
    });
    QObject::connect(r, &QNetworkReply::finished, r, [this] { quit(); });

    connectTimer.start(options_.connectTimeoutMs);
    totalTimer.start(options_.totalTimeoutMs);
    if (!r->isFinished())
        exec();
    // The handlers refer to locals of this function; cutting them off keeps the abort below and
    // the reply's destruction from calling them.
    QObject::disconnect(r, nullptr, nullptr, nullptr);

    if (!r->isFinished()) {  // stopped from outside
        r->abort();
        return {};
    }
    // A 204, for example, is no network error, so the status is compared as well.
    if (refused || r->error() != QNetworkReply::NoError || r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        return {};
    // Bytes may still wait in the reply after its last readyRead; the limit holds for them too,
    // hence the second test of refused.
    readBounded();
    if (refused)
        return {};
    QString text;
    if (!decodeUpdateBody(data, r->rawHeader("Content-Type"), text))
        return {};
    return text;
}
