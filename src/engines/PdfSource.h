#pragma once

// Opening PDF files for both engines: qpdf with its warnings kept quiet, the
// password tried in the encodings a user may have meant, every failure sorted
// into the few kinds the engines report, and the input file held open only
// while the process has file handles to spare.

#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <qpdf/QPDFObjGen.hh>

class QPDF;
class ClosedFileInputSource;
class InputSource;
class QPDFAcroFormDocumentHelper;
class QPDFNameTreeObjectHelper;
class PageResourceTrimmer;
class QPDFObjectHandle;
class OnDemandPages;

enum class PdfOpenFailure {
    FileNotFound,         // missing, a folder, unreadable
    NotPdf,               // not PDF data, or damaged beyond repair
    PasswordRequired,     // encrypted, and no or a wrong password
    UnsupportedSecurity,  // a security handler or encryption qpdf does not know
    PageTree,             // opened, but its pages cannot be found
    Unknown,
};

class PdfOpenError : public std::exception {
public:
    PdfOpenError(PdfOpenFailure kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}
    PdfOpenFailure kind() const noexcept { return kind_; }
    // qpdf's own description, for texts that show the reason.
    const std::string& detail() const noexcept { return detail_; }
    const char* what() const noexcept override { return detail_.c_str(); }

private:
    PdfOpenFailure kind_;
    std::string detail_;
};

// Sorts an exception thrown by qpdf while opening or reading a file.
PdfOpenFailure classifyQpdfFailure(const std::exception& error);

// What tells a file apart from the same file changed or replaced: device, inode,
// size and the change times (to the nanosecond).
struct FileIdentity {
    unsigned long long device = 0, inode = 0;
    long long size = 0, modifiedSeconds = 0, modifiedNanoseconds = 0, changedSeconds = 0, changedNanoseconds = 0;
    bool operator==(const FileIdentity& other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modifiedSeconds == other.modifiedSeconds && modifiedNanoseconds == other.modifiedNanoseconds &&
               changedSeconds == other.changedSeconds && changedNanoseconds == other.changedNanoseconds;
    }
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
    static std::optional<FileIdentity> of(const QString& path);
};

// One parsed document (read from a file, or new) and what keeps its data readable.
// Pages copied from it into another document read their stream data from the file
// when that document is written, so the file's input source outlives this object
// as long as such copies exist; the QPDF itself may go.
class PdfSourceFile {
public:
    ~PdfSourceFile();
    PdfSourceFile(const PdfSourceFile&) = delete;
    PdfSourceFile& operator=(const PdfSourceFile&) = delete;

    QPDF& qpdf() const { used_ = true; return *qpdf_; }
    const std::shared_ptr<QPDF>& sharedQpdf() const { used_ = true; return qpdf_; }
    const QString& path() const { return path_; }  // empty for a new document
    long long serial() const { return serial_; }    // unique within the process
    // The file as it was when it was opened; none for a new document.
    const std::optional<FileIdentity>& identity() const { return identity_; }
    // True when the data of copied pages is read from the file when their document is
    // written (false for a new document and a file held in memory).
    bool readsFromFile() const { return !path_.isEmpty() && !memoryInput_; }
    int pageCount() const;                          // from the real page tree

    // Page `index` (from 0), and its object number. For a document read on demand
    // the page also takes what it inherits from the tree (see OnDemandPages).
    QPDFObjectHandle page(int index);
    QPDFObjGen pageObject(int index) const;
    // Puts the attributes pages inherit from the tree onto each page, so a copy
    // taken out of its tree keeps them (done by page() when read on demand).
    void pushInheritedAttributes();

    // How a job reads the pages: all of them parsed at once (merge, which copies
    // every page, and the listing), or as they are needed, for jobs whose outputs
    // each take part of a large source (see OnDemandPages).
    enum class PageReading { AllAtOnce, OnDemand };
    bool readsPagesOnDemand() const { return static_cast<bool>(onDemand_); }
    // Between two outputs of a job, with no output holding pages of this document:
    // lets go of the objects parsed for the pages read since the last time, by
    // reading the document afresh, when enough pages were read to make it
    // worthwhile. Every object handle taken from this document is then void.
    // Nothing for a document whose pages were read at once.
    void forgetPagesRead();
    int readings() const;  // times the file was parsed (1 unless read on demand)
    // The fewest pages read between two readings; documents of fewer pages are read
    // at once. For tests; 0 restores the default.
    static void setPagesPerReading(int pages);
    static int pagesPerReading();

    // Helpers of the document, made on first use and kept for all copies from it.
    QPDFAcroFormDocumentHelper& forms();
    // The destination a named destination (a name: the catalog's /Dests; a string:
    // the /Dests name tree) stands for; null when there is none.
    QPDFObjectHandle namedDestination(QPDFObjectHandle name);
    // Pages whose links were prepared for copying (see PageImporter).
    std::set<QPDFObjGen>& preparedPages() { used_ = true; return preparedPages_; }

    // With `on`, each page copied from this document takes along only the fonts and
    // images its own content uses, where its resources are shared with other pages
    // (see PageResourceTrimmer). For jobs whose outputs take a part of the source;
    // off by default, so that a merge, which takes every page, reads no content.
    void setCopyUsedResourcesOnly(bool on);
    PageResourceTrimmer* resourceTrimmer() const { return trimmer_.get(); }

    static std::shared_ptr<PdfSourceFile> open(const QString& path, const QString& password,
                                               PageReading reading = PageReading::AllAtOnce);

    // Listing a file opens it and counts its pages; the job then opens it again.
    // A document that was only opened and counted, from a small file held in
    // memory, is given with `release` to be handed to the next open of the same,
    // unchanged file with the same password, instead of being parsed a second time
    // (up to 1000 documents of 64 MB of files in all, the oldest forgotten first).
    // Any other document is simply let go. Pass the last reference.
    static void release(std::shared_ptr<PdfSourceFile> document);
    static void forgetReleased();  // lets go of every document kept by release
    static int releasedCount();
    static std::shared_ptr<PdfSourceFile> createEmpty();

private:
    PdfSourceFile(std::shared_ptr<QPDF> qpdf, QString path);
    static std::shared_ptr<PdfSourceFile> takeReleased(const QString& path, const QString& password);
    bool reusable() const
    {
        return !used_ && !onDemand_ && memoryInput_ && identity_.has_value() && fileBytes_ > 0;
    }
    bool holdsTheBytesOf(const QString& path) const;
    // Indexes the page tree to read pages on demand; false when it is small or not plain.
    bool readOnDemand(std::shared_ptr<InputSource> input, const std::string* password);

    std::shared_ptr<QPDF> qpdf_;
    QString path_;
    long long serial_;
    std::shared_ptr<ClosedFileInputSource> keptOpen_;  // while this lives, the closed source stays open
    std::unique_ptr<QPDFAcroFormDocumentHelper> forms_;
    std::unique_ptr<QPDFNameTreeObjectHelper> destinationNames_;
    bool destinationNamesRead_ = false;
    std::set<QPDFObjGen> preparedPages_;
    std::unique_ptr<PageResourceTrimmer> trimmer_;
    std::unique_ptr<OnDemandPages> onDemand_;
    // For the hand-over of a document that was only counted (see release).
    mutable bool used_ = false;
    std::shared_ptr<InputSource> memoryInput_;  // the file's bytes, when read whole into memory
    long long fileBytes_ = 0;
    QString password_;
    std::optional<FileIdentity> identity_;
};

// How source files are read. Files up to 1 MB are read whole into memory (up to
// 512 MB for all of them together): no handle, no seek. Larger ones stay open as
// files, read through a small block cache (BlockCachedFileSource), while the
// process has handles to spare; beyond that budget they are read through
// ClosedFileInputSource, which opens the file for each read.
namespace PdfFileBudget {
int openFiles();            // source files held open right now
int limit();                // derived from the current soft limit of open files
void setLimit(int files);   // for tests and benchmarks; 0 restores the default
long long bytesInMemory();  // size of the source files held in memory right now
void setInMemoryFileMax(long long bytes);  // 0: no file in memory; negative: the default
}  // namespace PdfFileBudget
