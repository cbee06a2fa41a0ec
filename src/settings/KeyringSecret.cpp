#include "settings/KeyringSecret.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace KeyringSecret {
namespace {

const QString Service = QStringLiteral("Folioweave");
// A read happens at start-up: short. A write follows the user's OK and may have to
// wait for the keyring's own unlock question.
constexpr int ReadTimeoutMs = 5000;
constexpr int WriteTimeoutMs = 20000;

bool timedOut = false;

// Runs the job to its end or to the time-out. A job that has not finished is left to
// delete itself whenever it does (it may still be inside the keyring library).
bool runJob(QKeychain::Job* job, int timeoutMs)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);  // never a plain-text copy in a settings file
    bool finished = false;
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished) {
        QObject::disconnect(job, nullptr, &loop, nullptr);
        job->setAutoDelete(true);
        timedOut = true;
        return false;
    }
    return true;
}

}  // namespace

bool available()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread() && !timedOut
           && !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

bool store(const QString& key, const QString& secret)
{
    if (!available())
        return false;
    auto* job = new QKeychain::WritePasswordJob(Service);
    job->setKey(key);
    job->setTextData(secret);
    if (!runJob(job, WriteTimeoutMs))
        return false;
    const bool ok = job->error() == QKeychain::NoError;
    delete job;
    return ok;
}

std::optional<QString> fetch(const QString& key)
{
    if (!available())
        return std::nullopt;
    auto* job = new QKeychain::ReadPasswordJob(Service);
    job->setKey(key);
    if (!runJob(job, ReadTimeoutMs))
        return std::nullopt;
    std::optional<QString> secret;
    if (job->error() == QKeychain::NoError)
        secret = job->textData();
    delete job;
    return secret;
}

void remove(const QString& key)
{
    if (!available())
        return;
    auto* job = new QKeychain::DeletePasswordJob(Service);
    job->setKey(key);
    if (runJob(job, ReadTimeoutMs))
        delete job;
}

}  // namespace KeyringSecret
