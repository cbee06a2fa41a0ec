#include "engines/io/BlockCachedFileSource.h"

#include <qpdf/QPDFSystemError.hh>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>

namespace {

// The one released source whose file is open again, and its handle: a document is
// written stream after stream, mostly several of one source in a row.
std::mutex g_reopenedMutex;
const BlockCachedFileSource* g_reopened = nullptr;
int g_reopenedFd = -1;
// One block of that file, for the data of small streams (page contents), which
// would otherwise cost a system call each: a thousand pages written, a thousand reads.
std::unique_ptr<char[]> g_reopenedBlock;
qpdf_offset_t g_reopenedBlockStart = -1;
size_t g_reopenedBlockLength = 0;

void closeReopened()
{
    if (g_reopenedFd >= 0)
        ::close(g_reopenedFd);
    g_reopened = nullptr;
    g_reopenedFd = -1;
    g_reopenedBlockStart = -1;
    g_reopenedBlockLength = 0;
}

}  // namespace

BlockCachedFileSource::BlockCachedFileSource(const std::string& path)
    : path_(path)
{
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        throw QPDFSystemError("open " + path, errno);
}

BlockCachedFileSource::~BlockCachedFileSource()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (released_) {
        std::lock_guard<std::mutex> lock(g_reopenedMutex);
        if (g_reopened == this)
            closeReopened();
    }
}

bool BlockCachedFileSource::release()
{
    if (released_)
        return false;
    released_ = true;
    for (Block& block : blocks_) {
        block.data.reset();
        block.start = -1;
        block.length = 0;
    }
    ::close(fd_);
    fd_ = -1;
    return true;
}

std::string const& BlockCachedFileSource::getName() const
{
    return path_;
}
qpdf_offset_t BlockCachedFileSource::tell()
{
    return position_;
}
void BlockCachedFileSource::rewind()
{
    position_ = 0;
}

void BlockCachedFileSource::seek(qpdf_offset_t offset, int whence)
{
    qpdf_offset_t base = 0;
    switch (whence) {
    case SEEK_SET: break;
    case SEEK_CUR: base = position_; break;
    case SEEK_END: base = fileEnd(); break;
    default: throw std::logic_error("invalid whence for seek in " + path_);
    }
    if ((offset > 0 && base > std::numeric_limits<qpdf_offset_t>::max() - offset) || base + offset < 0)
        throw std::runtime_error(path_ + ": seek before the beginning of the file");
    position_ = base + offset;
}

size_t BlockCachedFileSource::readAt(qpdf_offset_t offset, char* destination, size_t length)
{
    if (!released_)
        return preadAll(fd_, offset, destination, length);
    std::lock_guard<std::mutex> lock(g_reopenedMutex);
    reopen();
    if (length >= directReadSize)
        return preadAll(g_reopenedFd, offset, destination, length);
    size_t done = 0;
    while (done < length) {
        const qpdf_offset_t at = offset + qpdf_offset_t(done);
        if (g_reopenedBlockStart < 0 || at < g_reopenedBlockStart
            || at >= g_reopenedBlockStart + qpdf_offset_t(g_reopenedBlockLength)) {
            if (!g_reopenedBlock)
                g_reopenedBlock = std::make_unique<char[]>(blockSize);
            const qpdf_offset_t start = at - at % qpdf_offset_t(blockSize);
            g_reopenedBlockStart = -1;  // stays unused if the read below throws
            g_reopenedBlockLength = preadAll(g_reopenedFd, start, g_reopenedBlock.get(), blockSize);
            g_reopenedBlockStart = start;
            if (at >= start + qpdf_offset_t(g_reopenedBlockLength))
                break;  // end of file
        }
        const size_t inBlock = size_t(at - g_reopenedBlockStart);
        const size_t count = std::min(length - done, g_reopenedBlockLength - inBlock);
        std::memcpy(destination + done, g_reopenedBlock.get() + inBlock, count);
        done += count;
    }
    return done;
}

void BlockCachedFileSource::reopen()
{
    if (g_reopened == this)
        return;
    closeReopened();
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw QPDFSystemError("open " + path_, errno);
    g_reopened = this;
    g_reopenedFd = fd;
}

size_t BlockCachedFileSource::preadAll(int fd, qpdf_offset_t offset, char* destination, size_t length)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t got = ::pread(fd, destination + done, length - done, offset + qpdf_offset_t(done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw QPDFSystemError("read " + path_, errno);
        }
        if (got == 0)
            break;  // end of file, also when the file was cut while being read
        done += size_t(got);
    }
    return done;
}

const BlockCachedFileSource::Block* BlockCachedFileSource::blockAt(qpdf_offset_t offset)
{
    const qpdf_offset_t start = offset - offset % qpdf_offset_t(blockSize);
    Block* oldest = &blocks_[0];
    for (Block& block : blocks_) {
        if (block.start == start) {
            block.lastUse = ++useClock_;
            return offset < start + qpdf_offset_t(block.length) ? &block : nullptr;
        }
        if (block.lastUse < oldest->lastUse)
            oldest = &block;
    }
    if (!oldest->data)
        oldest->data = std::make_unique<char[]>(blockSize);
    oldest->start = -1;  // stays unused if the read below throws
    oldest->length = readAt(start, oldest->data.get(), blockSize);
    oldest->start = start;
    oldest->lastUse = ++useClock_;
    return offset < start + qpdf_offset_t(oldest->length) ? oldest : nullptr;
}

qpdf_offset_t BlockCachedFileSource::fileEnd()
{
    struct stat status {};
    if (released_ ? ::stat(path_.c_str(), &status) != 0 : ::fstat(fd_, &status) != 0)
        throw QPDFSystemError("stat " + path_, errno);
    return status.st_size;
}

size_t BlockCachedFileSource::read(char* destination, size_t length)
{
    if (released_ || length >= directReadSize) {
        // Stream data, which qpdf reads in pieces of 10 KB and over, and every read once
        // the blocks were let go: straight into the caller's buffer, neither read into a
        // block first nor copied out of one.
        const size_t got = readAt(position_, destination, length);
        last_offset = got ? position_ : std::min(position_, fileEnd());
        position_ += qpdf_offset_t(got);
        return got;
    }
    if (!blockAt(position_)) {
        // At or past the end: nothing read, and the end counts as where the read was.
        last_offset = std::min(position_, fileEnd());
        return 0;
    }
    last_offset = position_;
    size_t done = 0;
    while (done < length) {
        const Block* block = blockAt(position_);
        if (!block)
            break;
        const size_t inBlock = size_t(position_ - block->start);
        const size_t count = std::min(length - done, block->length - inBlock);
        std::memcpy(destination + done, block->data.get() + inBlock, count);
        done += count;
        position_ += qpdf_offset_t(count);
    }
    return done;
}

void BlockCachedFileSource::unreadCh(char)
{
    if (position_ > 0)
        --position_;
}

qpdf_offset_t BlockCachedFileSource::findAndSkipNextEOL()
{
    // Finds the next \r or \n from the current position, returns its offset and
    // leaves the position after the run of \r and \n that starts there; at the end
    // of the file, returns and keeps the end.
    if (!blockAt(position_)) {
        position_ = std::min(position_, fileEnd());
        last_offset = position_;
        return position_;
    }
    qpdf_offset_t eol = -1;
    while (const Block* block = blockAt(position_)) {
        const char* begin = block->data.get() + (position_ - block->start);
        const char* end = block->data.get() + block->length;
        const char* p = begin;
        if (eol < 0) {
            while (p < end && *p != '\r' && *p != '\n')
                ++p;
            position_ += p - begin;
            if (p == end)
                continue;
            eol = position_;
        }
        while (p < end && (*p == '\r' || *p == '\n'))
            ++p;
        position_ = block->start + (p - block->data.get());
        if (p < end)
            return eol;
    }
    return eol >= 0 ? eol : position_;
}
