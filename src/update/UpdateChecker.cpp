#include "update/UpdateChecker.h"

#include "update/UpdateFetchThread.h"
#include "update/UpdateShutdown.h"

UpdateChecker::UpdateChecker(UpdateNotice& notice, QObject* parent)
    : QObject(parent), _notice(notice)
{
}

UpdateChecker::~UpdateChecker()
{
    detachWorker();
}

void UpdateChecker::setOptions(const UpdateCheckOptions& options)
{
    _options = options;
}

void UpdateChecker::setHandOver(std::function<void(const QString&)> handOver)
{
    _handOver = std::move(handOver);
}

bool UpdateChecker::initUpdateCheck(const QString& checkForUpdatesText)
{
    if (applicationShuttingDown())
        return false;
    detachWorker();  // a check still running from before no longer counts
    _notice.reset();
    if (checkForUpdatesText == u"0")
        return false;

    installUpdateShutdownHooks();
    auto* thread = new UpdateFetchThread(_options, updateUserAgent(_notice.runningVersion()));
    // Both come back queued to this object in the main thread. The generation drops an
    // answer of an earlier check that was already queued when a new one started.
    const quint64 generation = ++_generation;
    connect(
        thread, &UpdateFetchThread::bodyReady, this,
        [this, generation](const QString& body) {
            if (generation == _generation)
                handOver(body);
        },
        Qt::QueuedConnection);
    connect(
        thread, &QThread::finished, this,
        [this, generation] {
            if (generation == _generation)
                Q_EMIT checkFinished();
        },
        Qt::QueuedConnection);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    _thread = thread;
    thread->start();
    return true;
}

bool UpdateChecker::isRunning() const
{
    return _thread && !_thread->isFinished();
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
    if (_handOver)
        _handOver(body);
    else
        _notice.parseUpdateInfo(body);
}

void UpdateChecker::detachWorker()
{
    ++_generation;
    if (!_thread)
        return;
    disconnect(_thread, nullptr, this, nullptr);
    _thread->stop();
    _thread = nullptr;
}
