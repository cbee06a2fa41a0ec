#pragma once

// Copies pages from source documents into one destination document, for both
// engines. Each page is copied with what it uses (resources shared by several
// pages of one source are copied once), its inherited attributes, its
// annotations and form fields (renamed when a field of the same name already came
// from another source), and its links: a link to a page that is copied too is
// pointed at that copy (the first, for a page copied twice), a link to a page
// that is not copied keeps its place and look and loses its destination, so an
// output never carries pages it does not show. Each page of the output has
// annotation objects of its own (see PageAnnotations). Also merges the sources'
// outlines under one entry per source.

#include <QString>

#include <map>
#include <set>
#include <memory>
#include <optional>
#include <vector>

#include "engines/io/StoredStreamRanges.h"
#include "engines/pdf/ForeignCopyDepth.h"
#include "engines/pdf/ForeignObjectCopy.h"
#include "engines/pdf/PdfSourceFile.h"
#include "engines/pdf/SharedScalars.h"

#include <qpdf/PDFVersion.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

class QPDF;
class QPDFWriter;
class QPDFAcroFormDocumentHelper;
class PdfSourceFile;
class PageAnnotations;

class PageImporter {
public:
    explicit PageImporter(QPDF& destination);
    ~PageImporter();
    PageImporter(const PageImporter&) = delete;
    PageImporter& operator=(const PageImporter&) = delete;

    // Copies `page` (a page of `source`, or of the destination itself) into the
    // destination before position `before` (from 0; the page count appends).
    // Throws std::exception from qpdf when the page cannot be copied.
    void importPage(PdfSourceFile& source, QPDFObjectHandle page, int before);

    // One top-level outline entry titled `title`, pointing at the first page copied
    // from `source` since the last call, with the source's outlines beneath it
    // (pointing at the copies; entries whose page was not copied keep their title
    // and lose their destination). Nothing when no page of `source` was copied.
    void addSourceOutline(PdfSourceFile& source, const QString& title);

    // Before every write: points links at the copies of their pages or takes their
    // destination away, and sets the output's version to at least that of every
    // source.
    void prepareWrite();
    void configureWriter(QPDFWriter& writer) const;
    PDFVersion minimumVersion() const { return minimumVersion_; }
    // Where the data of the streams copied with the pages lies in their source files.
    const StoredStreamRanges& storedStreams() const { return storedStreams_; }

    // Removes the bookkeeping this class leaves in a source's own link annotations,
    // for a source that is itself saved.
    static void removeLinkMarks(PdfSourceFile& source);

    // A source pages were copied from whose file is no longer the one it was when
    // opened (size, times, device or inode changed), of those whose data the write
    // reads from the file: what it read may be of the new content. Checked after a
    // write, before the output is named.
    std::optional<QString> changedSource() const;
    static QString changedSourceMessage(const QString& path);

private:
    // Pages copied by ForeignObjectCopy, one per source document: a file listed
    // twice is one document read once, whose objects are copied once (as qpdf
    // keeps one record of what it copied per document).
    struct OwnCopy {
        ForeignCopyDepth depth;
        std::unique_ptr<ForeignObjectCopy> copier;
    };

    struct SourceState {
        std::map<QPDFObjGen, QPDFObjectHandle> copies;  // source page -> its first copy
        QPDFObjectHandle firstSinceOutline;
        ForeignCopyDepth copyDepth;                 // refuses pages qpdf cannot copy without overflowing the stack
        OwnCopy* ownCopy = nullptr;                 // null: qpdf copies the pages
        QString path;                               // empty unless read from the file when written
        std::shared_ptr<const QString> storedPath;  // the same, for storedStreams_; null when the file is encrypted
        std::optional<FileIdentity> identity;       // as the file was when opened
    };

    void prepareLinks(PdfSourceFile& source, QPDFObjectHandle& page);
    void noteStoredStream(const SourceState& state, QPDFObjectHandle stream, QPDFObjectHandle copy);
    QPDFObjectHandle copyOf(long long serial, QPDFObjGen page) const;
    struct OutlineWalk {
        std::set<QPDFObjGen> seen;
        int budget = 0;
    };
    int addOutlineChildren(QPDFObjectHandle parent, QPDFObjectHandle sourceParent, const SourceState& state,
                           PdfSourceFile& source, int depth, OutlineWalk& walk);
    QPDFAcroFormDocumentHelper& destinationForms();
    PageAnnotations& annotations();

    QPDF& destination_;
    std::unique_ptr<QPDFAcroFormDocumentHelper> destinationForms_;
    std::unique_ptr<PageAnnotations> annotations_;
    std::map<long long, SourceState> sources_;
    std::map<unsigned long long, OwnCopy> ownCopies_;  // by qpdf's id of the source document
    std::vector<QPDFObjectHandle> pagesWithLinks_;
    SharedScalars scalars_;  // of everything copied in and of the outline
    StoredStreamRanges storedStreams_;
    PDFVersion minimumVersion_;
};
