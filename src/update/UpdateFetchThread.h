#pragma once

#include "update/UpdateRequest.h"

#include <QString>
#include <QThread>

// The worker of one update check: a thread with its own event loop that makes one GET
// with its own QNetworkAccessManager, reads at most the body limit of a 200 answer,
// decodes it and, when a text came back, emits bodyReady from the worker thread.
// Every failure (network, timeout, status, size, charset) ends it silently with nothing.
// It shares nothing with the main thread but its constant inputs and that signal.
class UpdateFetchThread : public QThread {
    Q_OBJECT
public:
    UpdateFetchThread(const UpdateCheckOptions& options, const QString& userAgent);
    ~UpdateFetchThread() override;

    // Asks a running check to give up now: its event loop ends and nothing is emitted.
    void stop();

Q_SIGNALS:
    void bodyReady(const QString& body);

protected:
    void run() override;

private:
    QString fetch();

    const UpdateCheckOptions options_;
    const QString userAgent_;
};
