/*
 * Lowers the override capabilities in the calling thread's effective set for the life of an
 * object, then tries the effect on a real file. The constructor reads the sets, clears the bits,
 * writes them back and probes; the destructor raises them again on whichever thread runs it, so
 * both must run on the same thread. The permitted set stays as it was, which lets the bits be
 * raised again and tells the child function that the thread is bound.
 */
#include "support/PermissionsBinding.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr unsigned kOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);  // both in the first word

// capget/capset act on the calling thread only, which is what is wanted here.
bool capabilities(__user_cap_data_struct (&data)[_LINUX_CAPABILITY_U32S_3])
{
    // Process id 0 means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}

bool setCapabilities(__user_cap_data_struct (&data)[_LINUX_CAPABILITY_U32S_3])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
}

// Whether this thread is refused a file of its own that has no read permission.
bool refusedOwnUnreadableFile(QString* why)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("unreadable")));
    // Mode 0200 gives the owner write permission only, so the later open for reading must be
    // refused if permission bits bind.
    const int created = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0200);
    if (created < 0) {
        *why = QStringLiteral("cannot create a file to try: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    ::close(created);
    const int opened = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (opened >= 0) {
        ::close(opened);
        *why = QStringLiteral("this user reads files regardless of their permissions");
        return false;
    }
    // Only EACCES proves a refusal by permission bits.
    if (errno != EACCES) {
        *why = QStringLiteral("reading the file to try failed otherwise: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

}  // namespace

PermissionsBinding::PermissionsBinding()
{
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (capabilities(data) && (data[0].effective & kOverrides) != 0) {
        data[0].effective &= ~kOverrides;  // still permitted: the destructor raises them again
        lowered_ = setCapabilities(data);
        if (!lowered_)
            why_ = QStringLiteral("cannot lower the capabilities: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    // Probed even when nothing was lowered, so an ordinary user gets true as well.
    holds_ = refusedOwnUnreadableFile(&why_);
}

PermissionsBinding::~PermissionsBinding()
{
    if (!lowered_)
        return;
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (capabilities(data)) {
        // Masked with the permitted set because capset refuses an effective bit that is not
        // permitted.
        data[0].effective |= data[0].permitted & kOverrides;
        setCapabilities(data);
    }
}

void keepPermissionsBindingInChild()
{
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (!capabilities(data) || (data[0].permitted & kOverrides) == 0 || (data[0].effective & kOverrides) != 0)
        return;  // not bound, or nothing to take away
    ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
    ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
}
