/*
 * Chooses how a source file is read and counts those held open through the block cache. open()
 * takes a slot in g_openFiles first and keeps it if the count was below PdfFileBudget::limit();
 * otherwise it gives the slot back and uses ClosedFileInputSource. A kept slot is returned by
 * fileNoLongerParsed() or, failing that, when the last reference to the cached input goes.
 * FileIdentity::of() stands apart and takes its values from stat.
 */
#include "engines/io/SourceFileInput.h"

#include "engines/io/BlockCachedFileSource.h"

#include <QFile>

#include <qpdf/ClosedFileInputSource.hh>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>

namespace {

std::atomic<int> g_openFiles{0};
std::atomic<int> g_limitOverride{0};

int defaultLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 200;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > 1000000)
        return 100000;
    // Leave room for everything else the process opens: outputs, temporary
    // files, pictures, Qt's own handles.
    const long soft = static_cast<long>(limit.rlim_cur);
    // A soft limit of 1024 gives 768 files; one of 256 would give 0, so the floor of 16 applies.
    return static_cast<int>(std::max(16L, soft - 256));
}

}  // namespace

std::optional<FileIdentity> FileIdentity::of(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    FileIdentity identity;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    identity.size = status.st_size;
    identity.modifiedSeconds = status.st_mtim.tv_sec;
    identity.modifiedNanoseconds = status.st_mtim.tv_nsec;
    identity.changedSeconds = status.st_ctim.tv_sec;
    identity.changedNanoseconds = status.st_ctim.tv_nsec;
    return identity;
}

SourceFileInput SourceFileInput::open(const QString& path)
{
    SourceFileInput result;
    const QByteArray name = QFile::encodeName(path);
    // Counting before comparing keeps threads that open files at once from passing the limit
    // together: with a limit of 768, the caller that finds 767 gets in, the next does not.
    if (g_openFiles.fetch_add(1) < PdfFileBudget::limit()) {
        try {
            result.cached = std::shared_ptr<BlockCachedFileSource>(new BlockCachedFileSource(name.toStdString()),
                                                                   [](BlockCachedFileSource* input) {
                                                                       // An input released earlier gave its slot back then;
                                                                       // subtracting again would make the count too low.
                                                                       if (!input->released())
                                                                           g_openFiles.fetch_sub(1);
                                                                       delete input;
                                                                   });
            result.input = result.cached;
            return result;
        } catch (...) {
            g_openFiles.fetch_sub(1);
            throw;
        }
    }
    g_openFiles.fetch_sub(1);
    result.closed = std::make_shared<ClosedFileInputSource>(name.constData());
    result.closed->stayOpen(true);  // cheap parsing while the document is in use
    result.input = result.closed;
    return result;
}

void SourceFileInput::fileNoLongerParsed(const std::shared_ptr<BlockCachedFileSource>& cached)
{
    if (cached && cached->release())
        g_openFiles.fetch_sub(1);
}

namespace PdfFileBudget {
int openFiles()
{
    return g_openFiles.load();
}
int limit()
{
    const int override = g_limitOverride.load();
    if (override > 0)
        return override;
    return defaultLimit();  // the soft limit may change while the program runs
}
void setLimit(int files)
{
    // A negative number becomes 0, which limit() takes as no override.
    g_limitOverride.store(std::max(0, files));
}
}  // namespace PdfFileBudget
