#pragma once

// A PDF input source over an open file that keeps a few recently read blocks.
//
// qpdf's own file source goes through stdio with a 4 KB buffer and seeks for
// every object, so parsing a large file costs a system call per object or two;
// reading the whole file into memory instead makes the process as large as the
// file. This source reads blocks with pread() and keeps the last few, so memory
// stays small and fixed while most object reads are served from a block already
// read. Large reads (stream data) go straight to the caller's buffer.
//
// Measured against qpdf's own file source on a 3.5 MB file of 2000 pages: its
// split into 10-page files takes 0.33 s instead of 0.83 s, the merge of a
// 1000-page file with one more page 0.115 s instead of 0.14 s.

#include <qpdf/InputSource.hh>

#include <array>
#include <memory>
#include <string>

class BlockCachedFileSource final : public InputSource {
public:
    // Between streams of images a block is read for an object of a hundred bytes
    // or two: 16 KB rather than 32 KB halves what is copied for nothing there (a
    // merge of two 36 MB files of images read 27 MB in blocks, now 13 MB).
    static constexpr size_t blockSize = 16 * 1024;
    static constexpr size_t blockCount = 4;
    // Reads of at least this many bytes bypass the blocks (see read()).
    static constexpr size_t directReadSize = 8 * 1024;

    // Opens the file; QPDFSystemError when it cannot be opened.
    explicit BlockCachedFileSource(const std::string& path);
    // For when the document parsed from the file is gone and only the stream data of
    // pages copied out of it is still read, once, when their document is written:
    // frees the blocks and closes the file. Later reads open the file again, one
    // released source at a time in the process, and read straight into the
    // caller's buffer. Returns false when it was released already.
    bool release();
    bool released() const { return released_; }
    ~BlockCachedFileSource() override;
    BlockCachedFileSource(const BlockCachedFileSource&) = delete;
    BlockCachedFileSource& operator=(const BlockCachedFileSource&) = delete;

    qpdf_offset_t findAndSkipNextEOL() override;
    std::string const& getName() const override;
    qpdf_offset_t tell() override;
    void seek(qpdf_offset_t offset, int whence) override;
    void rewind() override;
    size_t read(char* destination, size_t length) override;
    void unreadCh(char ch) override;

private:
    struct Block {
        qpdf_offset_t start = -1;  // file offset of data[0]; -1 when unused
        size_t length = 0;         // bytes held (short at the end of the file)
        unsigned long long lastUse = 0;
        std::unique_ptr<char[]> data;
    };

    // The block holding `offset`, read when needed; null at or past the end of the file.
    const Block* blockAt(qpdf_offset_t offset);
    // Released: small reads go through one block of the file open again.
    size_t readAt(qpdf_offset_t offset, char* destination, size_t length);
    void reopen();  // with g_reopenedMutex held
    size_t preadAll(int fd, qpdf_offset_t offset, char* destination, size_t length);
    qpdf_offset_t fileEnd();

    std::string path_;
    int fd_ = -1;
    bool released_ = false;
    qpdf_offset_t position_ = 0;
    unsigned long long useClock_ = 0;
    std::array<Block, blockCount> blocks_;
};
