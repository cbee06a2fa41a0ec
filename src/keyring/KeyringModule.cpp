// The keyring module: the stored password kept in the desktop's keyring through
// QtKeychain. Loaded by the core (settings/KeyringSecret) the first time the
// keyring is asked, so that only such a process maps QtKeychain and the D-Bus
// libraries behind it. It links Qt Core and QtKeychain, never the core, and lets
// no exception out.

#include "settings/KeyringAccess.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {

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
        return false;
    }
    return true;
}

// Runs `job` to its end; `read` takes what a finished job found.
template <typename Job, typename Read>
keyring::Outcome outcomeOf(Job* job, int timeoutMs, Read read)
{
    if (!runJob(job, timeoutMs))
        return keyring::Outcome::TimedOut;
    const bool ok = job->error() == QKeychain::NoError;
    if (ok)
        read(*job);
    delete job;
    return ok ? keyring::Outcome::Done : keyring::Outcome::Failed;
}

template <typename Job>
Job* jobFor(const QString& service, const QString& key)
{
    auto* job = new Job(service);
    job->setKey(key);
    return job;
}

class QtKeychainAccess final : public keyring::Access {
public:
    keyring::Outcome store(const QString& service, const QString& key, const QString& secret, int timeoutMs) const override
    {
        try {
            auto* job = jobFor<QKeychain::WritePasswordJob>(service, key);
            job->setTextData(secret);
            return outcomeOf(job, timeoutMs, [](QKeychain::WritePasswordJob&) {});
        } catch (...) {
            return keyring::Outcome::Failed;
        }
    }

    keyring::Outcome fetch(const QString& service, const QString& key, int timeoutMs, QString* secret) const override
    {
        try {
            return outcomeOf(jobFor<QKeychain::ReadPasswordJob>(service, key), timeoutMs,
                             [secret](QKeychain::ReadPasswordJob& job) { *secret = job.textData(); });
        } catch (...) {
            return keyring::Outcome::Failed;
        }
    }

    keyring::Outcome remove(const QString& service, const QString& key, int timeoutMs) const override
    {
        try {
            return outcomeOf(jobFor<QKeychain::DeletePasswordJob>(service, key), timeoutMs, [](QKeychain::DeletePasswordJob&) {});
        } catch (...) {
            return keyring::Outcome::Failed;
        }
    }
};

}  // namespace

extern "C" Q_DECL_EXPORT int folioweaveKeyringInterfaceVersion()
{
    return keyring::interfaceVersion;
}

extern "C" Q_DECL_EXPORT const keyring::Access* folioweaveKeyring()
{
    static const QtKeychainAccess access;
    return &access;
}
