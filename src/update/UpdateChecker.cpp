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
    _notice.reset();
    if (checkForUpdatesText == u"0")
        return false;

    detachWorker();  // a check still running from before no longer counts
    installUpdateShutdownHooks();
    auto* thread = new UpdateFetchThread(_options, updateUserAgent(_notice.runningVersion()));
    connect(thread, &UpdateFetchThread::bodyReady, this, &UpdateChecker::handOver,
            Qt::QueuedConnection);
    connect(thread, &QThread::finished, this, &UpdateChecker::checkFinished, Qt::QueuedConnection);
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
    if (!_thread)
        return;
    disconnect(_thread, nullptr, this, nullptr);
    _thread->stop();
    _thread = nullptr;
}
