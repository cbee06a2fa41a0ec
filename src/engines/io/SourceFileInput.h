#pragma once

// How source files are read. Files up to 1 MB are read whole into memory (up to
// 2 MB for all of them together): no handle, no seek. Larger ones, and small ones
// beyond that, stay open as files while their document is parsed, read through a
// small block cache (BlockCachedFileSource), while the process has handles to
// spare; beyond that budget they are read through ClosedFileInputSource, which
// opens the file for each read.

#include <QString>

#include <memory>
#include <optional>

class BlockCachedFileSource;
class ClosedFileInputSource;
class InputSource;

// What tells a file apart from the same file changed or replaced: device, inode,
// size and the change times (to the nanosecond).
struct FileIdentity {
    unsigned long long device = 0, inode = 0;
    long long size = 0, modifiedSeconds = 0, modifiedNanoseconds = 0, changedSeconds = 0, changedNanoseconds = 0;
    bool operator==(const FileIdentity& other) const
    {
        return device == other.device && inode == other.inode && size == other.size && modifiedSeconds == other.modifiedSeconds
               && modifiedNanoseconds == other.modifiedNanoseconds && changedSeconds == other.changedSeconds
               && changedNanoseconds == other.changedNanoseconds;
    }
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
    static std::optional<FileIdentity> of(const QString& path);
};

// The input a source file is parsed from, chosen within the budget below.
struct SourceFileInput {
    std::shared_ptr<InputSource> input;
    // Set when the file is opened for each read: it stays open while `stayOpen`
    // is on, which the document turns off when it goes.
    std::shared_ptr<ClosedFileInputSource> closed;
    bool inMemory = false;  // the file's bytes were read whole into memory
    // Set when the file is read through the block cache. When the document parsed
    // from it goes, only the data of pages copied out of it is still read, once,
    // when their document is written: the document then calls
    // fileNoLongerParsed(), which frees the blocks and the file handle.
    std::shared_ptr<BlockCachedFileSource> cached;

    static SourceFileInput open(const QString& path);
    static void fileNoLongerParsed(const std::shared_ptr<BlockCachedFileSource>& cached);
};

namespace PdfFileBudget {
int openFiles();                           // source files held open right now
int limit();                               // derived from the current soft limit of open files
void setLimit(int files);                  // for tests and benchmarks; 0 restores the default
long long bytesInMemory();                 // size of the source files held in memory right now
void setInMemoryFileMax(long long bytes);  // 0: no file in memory; negative: the default
}  // namespace PdfFileBudget
