#include "update/UpdateShutdown.h"

#include "update/UpdateFetchThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <atomic>

namespace {

// Ending workers at exit takes a moment at most: stopping ends their event loop at
// once, and the request is aborted with its network manager.
constexpr int ShutdownWaitMs = 2000;

std::atomic<bool> stopping{false};
QCoreApplication* hookedApplication = nullptr;

QMutex& registryMutex()
{
    static QMutex mutex;
    return mutex;
}

QList<UpdateFetchThread*>& registry()
{
    static QList<UpdateFetchThread*> threads;
    return threads;
}

void shutDownChecks()
{
    stopping = true;
    stopUpdateThreads(ShutdownWaitMs);
}

void onApplicationDestroyed()
{
    shutDownChecks();
    hookedApplication = nullptr;
}

}  // namespace

bool updateChecksStopping()
{
    return stopping.load();
}

bool applicationShuttingDown()
{
    return stopping.load() || QCoreApplication::closingDown() || !QCoreApplication::instance();
}

void registerUpdateThread(UpdateFetchThread* thread)
{
    QMutexLocker lock(&registryMutex());
    registry().append(thread);
}

void unregisterUpdateThread(UpdateFetchThread* thread)
{
    QMutexLocker lock(&registryMutex());
    registry().removeAll(thread);
}

int liveUpdateThreadCount()
{
    QMutexLocker lock(&registryMutex());
    return int(registry().size());
}

bool stopUpdateThreads(int waitMs)
{
    QList<UpdateFetchThread*> threads;
    {
        QMutexLocker lock(&registryMutex());
        threads = registry();
    }
    for (UpdateFetchThread* thread : threads)
        thread->stop();
    const QDeadlineTimer deadline(waitMs);
    bool allEnded = true;
    for (UpdateFetchThread* thread : threads) {
        // A thread that has not ended in time is left alone: destroying a running
        // QThread would abort the process.
        if (thread->wait(deadline))
            delete thread;
        else
            allEnded = false;
    }
    return allEnded;
}

void installUpdateShutdownHooks()
{
    QCoreApplication* const app = QCoreApplication::instance();
    if (!app || app == hookedApplication)
        return;
    hookedApplication = app;
    stopping = false;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, &shutDownChecks);
    qAddPostRoutine(&onApplicationDestroyed);
}
