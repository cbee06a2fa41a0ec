#pragma once

#include "update/UpdateNotice.h"
#include "update/UpdateRequest.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class UpdateFetchThread;

// Starts the update check of the main window and hands its answer to the notice.
//
// The request runs on a short-lived worker thread with its own event loop and network
// manager; initUpdateCheck returns at once. The worker's answer comes back as a queued
// signal to this object, which lives in the main thread: when this object has been
// destroyed (the window closed) the answer is dropped by Qt, and while the application
// quits it is ignored. The worker frees itself when it ends; nobody waits for it, except
// the application's own shutdown, which stops and frees any worker still running.
//
// In the window: declare the notice before the checker, so the checker goes first.
//     UpdateNotice _updateNotice;
//     UpdateChecker _updateChecker{_updateNotice};
class UpdateChecker : public QObject {
    Q_OBJECT
public:
    explicit UpdateChecker(UpdateNotice& notice, QObject* parent = nullptr);
    ~UpdateChecker() override;

    void setOptions(const UpdateCheckOptions& options);
    const UpdateCheckOptions& options() const { return options_; }

    // What the hand-over does with a received text; notice.parseUpdateInfo by default.
    void setHandOver(std::function<void(const QString& body)> handOver);

    // One check: nothing while the application quits; otherwise the notice is hidden and
    // cleared, and unless checkForUpdatesText is exactly "0" a worker is started with the
    // user agent "Folioweave/" + the notice's running version. True when a worker started.
    bool initUpdateCheck(const QString& checkForUpdatesText);

    // True while this checker's latest worker has not ended.
    bool isRunning() const;

    // Worker threads of all checkers whose objects still exist.
    static int runningCheckCount();
    // Stops every worker and frees those that end within waitMs. True when none is left.
    static bool stopRunningChecks(int waitMs = 2000);

Q_SIGNALS:
    // The latest worker has ended; any hand-over it queued has already run.
    void checkFinished();

private:
    void handOver(const QString& body);
    void detachWorker();

    UpdateNotice& notice_;
    UpdateCheckOptions options_;
    std::function<void(const QString&)> handOver_;
    QPointer<UpdateFetchThread> thread_;
    quint64 generation_ = 0;  // of the latest check; an answer of another is dropped
};
