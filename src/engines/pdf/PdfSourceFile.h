#pragma once

// One parsed PDF document for both engines: a file opened with qpdf, its warnings
// kept quiet, the password tried in the encodings a user may have meant, every
// failure sorted into the few kinds the engines report (PdfOpenError); or a new
// empty document. The pages of a large file may be read as they are needed.

#include "engines/io/SourceFileInput.h"
#include "engines/pdf/PdfOpenError.h"

#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <qpdf/QPDFObjGen.hh>

class QPDF;
class BlockCachedFileSource;
class ClosedFileInputSource;
class InputSource;
class QPDFObjectHandle;
class OnDemandPages;
class DocumentCopyHelpers;

// Pages copied from the document into another read their stream data from the file
// when that document is written, so the file's input source outlives this object
// as long as such copies exist; the QPDF itself may go.
class PdfSourceFile {
public:
    ~PdfSourceFile();
    PdfSourceFile(const PdfSourceFile&) = delete;
    PdfSourceFile& operator=(const PdfSourceFile&) = delete;

    QPDF& qpdf() const
    {
        counted_ = false;
        return *qpdf_;
    }
    const QString& path() const { return path_; }  // empty for a new document
    long long serial() const { return serial_; }   // unique within the process
    // The file as it was when it was opened; none for a new document.
    const std::optional<FileIdentity>& identity() const { return identity_; }
    // True when the data of copied pages is read from the file when their document is
    // written (false for a new document).
    bool readsFromFile() const { return !path_.isEmpty(); }
    int pageCount() const;  // from the real page tree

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

    // What copying pages out of this document needs of it (see DocumentCopyHelpers).
    DocumentCopyHelpers& copyHelpers()
    {
        counted_ = false;
        return *helpers_;
    }
    // With `on`, each page copied from this document takes along only the fonts and
    // images its own content uses. For jobs whose outputs take a part of the source;
    // off by default, so that a merge, which takes every page, reads no content.
    void setCopyUsedResourcesOnly(bool on);

    static std::shared_ptr<PdfSourceFile> open(const QString& path, const QString& password,
                                               PageReading reading = PageReading::AllAtOnce);
    static std::shared_ptr<PdfSourceFile> createEmpty();

    struct Parse;  // a parse of a file, which documents may take over

    // While one lives, on the thread that made it, a file listed more than once (the
    // same file as it is now, with the same password) is parsed once for all its
    // listings read at once: each opening is a document of its own (its own serial,
    // so its pages, links and outline are its own), over the one parse, so that what
    // is copied from it (fonts, images) is copied once into the same output. A file
    // with form fields is read afresh each time: its fields are told apart by name.
    // The parse is let go when the last listing has been opened and closed.
    class SharedReadings {
    public:
        struct Listed {
            QString path, password;
        };
        explicit SharedReadings(const std::vector<Listed>& listed);
        ~SharedReadings();
        SharedReadings(const SharedReadings&) = delete;
        SharedReadings& operator=(const SharedReadings&) = delete;
        int parsesShared() const { return shared_; }  // openings that found a parse to share

    private:
        friend class PdfSourceFile;
        struct Key {
            FileIdentity identity;
            std::string password;
            bool operator<(const Key& other) const;
        };
        std::map<Key, int> remaining_;  // openings still to come, of files listed more than once
        std::map<Key, std::shared_ptr<Parse>> kept_;
        SharedReadings* previous_;
        int shared_ = 0;
    };

    // A large document that was only opened and counted, as the file list does, is
    // kept when it closes, for the job that opens it next: the job then does not
    // parse the file again. A few are kept, the most recent; one whose file is not as
    // it was is not used. For tests: let go of all of them.
    static void forgetCountedDocuments();
    static int countedDocumentsKept();

private:
    struct FileHold;
    static std::shared_ptr<PdfSourceFile> fromParse(const Parse& parse, const QString& path);
    // The parse of a document kept by the destructor, if it was only counted; true
    // when kept.
    bool keepIfOnlyCounted() noexcept;
    PdfSourceFile(std::shared_ptr<QPDF> qpdf, QString path);
    // Indexes the page tree to read pages on demand; false when it is small or not plain.
    bool readOnDemand(std::shared_ptr<InputSource> input, const std::string* password);

    std::shared_ptr<QPDF> qpdf_;
    QString path_;
    long long serial_;
    // While the last document of a parse lives: the closed source stays open, and
    // a file read through the blocks keeps them and its handle.
    std::shared_ptr<FileHold> hold_;
    std::unique_ptr<DocumentCopyHelpers> helpers_;
    std::unique_ptr<OnDemandPages> onDemand_;
    std::optional<FileIdentity> identity_;
    std::string password_;          // the password it was opened with, as given
    mutable bool counted_ = false;  // read at once and nothing asked of it but its page count
    bool sharedParse_ = false;      // its parse serves other listings of its file
    bool pageListRead_ = false;     // qpdf's list of its pages is made: counting them reads nothing
};
