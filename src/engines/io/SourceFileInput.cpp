#include "engines/io/SourceFileInput.h"

#include "engines/io/BlockCachedFileSource.h"

#include <QFile>

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/ClosedFileInputSource.hh>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>

namespace {

std::atomic<int> g_openFiles{0};
std::atomic<int> g_limitOverride{0};
std::atomic<long long> g_bytesInMemory{0};

// Small files are read whole into memory: parsing them then needs no seek or
// read calls. Larger ones are read a block at a time, so a large file does not
// make the process as large. A file held in memory stays there until the pages
// copied from it are written, where a file read through the blocks lets go of
// them and of its handle when its document goes; so only the first few megabytes
// of sources are held: measured on a merge of 1000 one-page files of 44 KB, all
// held in memory made the process 135 MB at its peak, none 91 MB, in the same time.
constexpr qint64 kInMemoryFileMax = 1LL << 20;
constexpr long long kInMemoryTotalMax = 2LL << 20;
std::atomic<long long> g_inMemoryFileMax{kInMemoryFileMax};

// The whole file as an input source, or null when it is too large or the files
// already held in memory take up the budget.
std::shared_ptr<InputSource> readIntoMemory(const QString& path)
{
    QFile file(path);
    const qint64 size = file.size();
    if (size <= 0 || size > g_inMemoryFileMax.load())
        return nullptr;
    if (g_bytesInMemory.fetch_add(size) + size > kInMemoryTotalMax) {
        g_bytesInMemory.fetch_sub(size);
        return nullptr;
    }
    auto release = [size](InputSource* input) {
        delete input;
        g_bytesInMemory.fetch_sub(size);
    };
    try {
        auto buffer = std::make_unique<Buffer>(static_cast<size_t>(size));
        if (!file.open(QIODevice::ReadOnly) || file.read(reinterpret_cast<char*>(buffer->getBuffer()), size) != size) {
            g_bytesInMemory.fetch_sub(size);
            return nullptr;  // changed or unreadable: the file source reports it
        }
        return std::shared_ptr<InputSource>(new BufferInputSource(QFile::encodeName(path).toStdString(), buffer.release(), true),
                                            release);
    } catch (...) {
        g_bytesInMemory.fetch_sub(size);
        throw;
    }
}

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
    if ((result.input = readIntoMemory(path))) {
        result.inMemory = true;
        return result;
    }
    const QByteArray name = QFile::encodeName(path);
    if (g_openFiles.fetch_add(1) < PdfFileBudget::limit()) {
        try {
            result.cached = std::shared_ptr<BlockCachedFileSource>(new BlockCachedFileSource(name.toStdString()),
                                                                   [](BlockCachedFileSource* input) {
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
    g_limitOverride.store(std::max(0, files));
}
void setInMemoryFileMax(long long bytes)
{
    g_inMemoryFileMax.store(bytes < 0 ? kInMemoryFileMax : bytes);
}
long long bytesInMemory()
{
    return g_bytesInMemory.load();
}
}  // namespace PdfFileBudget
