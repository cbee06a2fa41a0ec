/*
 * Starts update checks, one current worker at a time, and routes the received text to the
 * hand-over function or the notice. A new start first cuts off the previous worker, then ties the
 * next one to a fresh generation number that the queued callbacks compare before acting.
 * Destruction detaches the worker without waiting for it.
 */
#include "update/UpdateChecker.h"

#include "update/UpdateFetchThread.h"
#include "update/UpdateShutdown.h"

UpdateChecker::UpdateChecker(UpdateNotice& notice, QObject* parent)
    : QObject(parent)
    , notice_(notice)
{}

UpdateChecker::~UpdateChecker()
{
    detachWorker();
}

void UpdateChecker::setOptions(const UpdateCheckOptions& options)
{
    options_ = options;
}

void UpdateChecker::setHandOver(std::function<void(const QString&)> handOver)
{
    handOver_ = std::move(handOver);
}

bool UpdateChecker::initUpdateCheck(const QString& checkForUpdatesText)
{
    if (applicationShuttingDown())
        return false;
    detachWorker();  // a check still running from before no longer counts
    notice_.reset();
    // Tested after the detach and the reset, so "0" also stops a check in progress and hides a
    // notice already shown.
    if (checkForUpdatesText == u"0")
        return false;

    installUpdateShutdownHooks();
    auto* thread = new UpdateFetchThread(options_, updateUserAgent(notice_.runningVersion()));
    // Both come back queued to this object in the main thread. The generation drops an
    // answer of an earlier check that was already queued when a new one started.
    const quint64 generation = ++generation_;
    connect(
        thread, &UpdateFetchThread::bodyReady, this,
        [this, generation](const QString& body) {
            if (generation == generation_)
                handOver(body);
        },
        Qt::QueuedConnection);
    // The worker emits bodyReady before it finishes, and both are queued to this object, so the
    // hand-over runs before checkFinished.
    connect(
        thread, &QThread::finished, this,
        [this, generation] {
            if (generation == generation_)
                Q_EMIT checkFinished();
        },
        Qt::QueuedConnection);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread_ = thread;
    thread->start();
    return true;
}

bool UpdateChecker::isRunning() const
{
    // thread_ is a QPointer: it turns null when the finished worker is deleted, so no dangling
    // pointer is read here.
    return thread_ && !thread_->isFinished();
}

int UpdateChecker::runningCheckCount()
{
    return liveUpdateThreadCount();
}

bool UpdateChecker::stopRunningChecks(int waitMs)
{
    return stopUpdateThreads(waitMs);
}

void UpdateChecker::handOver(const QString& body)
{
    if (applicationShuttingDown() || body.isEmpty())
        return;
    if (handOver_)
        handOver_(body);
    else
        notice_.parseUpdateInfo(body);
}

void UpdateChecker::detachWorker()
{
    // The first check runs as generation 2 (1 here, 2 at the start). The next detach makes it 3,
    // so a queued callback holding 2 does nothing.
    ++generation_;
    if (!thread_)
        return;
    // Cuts just the connections to this object. The deleteLater connection has the thread itself
    // as receiver and survives, so a detached worker still frees itself.
    disconnect(thread_, nullptr, this, nullptr);
    thread_->stop();
    thread_ = nullptr;
}
