#pragma once

// How source files are read. A file stays open while its document is parsed,
// read through a small block cache (BlockCachedFileSource), while the process has
// handles to spare; beyond that budget it is read through ClosedFileInputSource,
// which opens the file for each read. No file is read whole into memory: the
// copies of its pages would hold all of it until their document is written, and
// parsing from the blocks is as fast (a merge of 100 files of 83 KB: 2.2 MB less
// at the peak, 0.49 against 0.54 s).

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
    // Set when the file is read through the block cache. When the document parsed
    // from it goes, only the data of pages copied out of it is still read, once,
    // when their document is written: the document then calls
    // fileNoLongerParsed(), which frees the blocks and the file handle.
    std::shared_ptr<BlockCachedFileSource> cached;

    static SourceFileInput open(const QString& path);
    static void fileNoLongerParsed(const std::shared_ptr<BlockCachedFileSource>& cached);
};

namespace PdfFileBudget {
int openFiles();           // source files held open right now
int limit();               // derived from the current soft limit of open files
void setLimit(int files);  // for tests and benchmarks; 0 restores the default
}  // namespace PdfFileBudget
