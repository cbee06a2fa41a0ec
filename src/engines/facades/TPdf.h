#pragma once

#include <QString>
#include <memory>

class QPDF;
class OutputFinishing;

enum TSaveOption { saNone, saIncremental, saNoIncremental, saRemoveSecurity };
enum TPdfVersion { pvUnknown, pvPdf14, pvPdf15, pvPdf16, pvPdf17 };

// The page-level PDF engine used by default ("pdfium" in the engine selector).
// One instance is either closed (inactive) or holds one open document: a file
// opened with FileName/Password, or a new document from CreateDocument.
// Every failure is an EPdfError with the texts the inspection and the jobs rely on:
//   "File not found or could not be opened", "File not in PDF format or corrupted",
//   "Password required or incorrect password", "Unsupported security scheme",
//   "Page not found or content error", "Unknown error", "Cannot create PDF document",
//   "Cannot perform this operation on an active <Name> component",
//   "Cannot perform this operation on an inactive <Name> component".
class TPdf {
public:
    explicit TPdf(QString name);  // "Pdf", "Pdf2" or "PdfNew"
    ~TPdf();
    TPdf(const TPdf&) = delete;
    TPdf& operator=(const TPdf&) = delete;

    const QString& Name() const;

    QString FileName() const;
    void setFileName(const QString& fileName);  // only while closed
    QString Password() const;
    void setPassword(const QString& password);  // only while closed
    // With `on`, the next opens read the pages of a large file as they are needed,
    // for jobs whose outputs each take part of it (see PdfSourceFile::PageReading).
    void setPagesOnDemand(bool on);  // only while closed
    // Between two outputs of a job: lets go of what was parsed for the pages copied
    // so far, when the document reads its pages on demand. No effect otherwise.
    void ForgetPagesRead();

    bool Active() const;
    void setActive(bool active);  // true opens FileName with Password; false closes (no effect when closed)

    void CreateDocument();  // closed instance -> open with a new empty document
    int PageCount() const;  // only while open

    // Copies the pages of `range` (page-range text such as "3" or "1-4,6") of
    // `source` into this document before page `pageNumber` (from 1; PageCount()+1 appends).
    // Returns false, without throwing, when a page does not exist or cannot be copied;
    // throws EOutOfMemory when the memory runs out.
    bool ImportPages(TPdf& source, const QString& range, int pageNumber);
    // Why the last ImportPages returned false (empty after one that succeeded).
    QString LastImportFailure() const;
    // While this document is open, pages imported from it into another document take
    // along only the fonts and images their own content uses (where the pages share
    // their resources), so an output that takes part of the pages stays small. Off
    // for every newly opened document: copying all pages (merge) reads no content.
    void setCopyUsedResourcesOnly(bool on);  // only while open

    // Copies the source's viewer preferences. Returns false when it has none to copy.
    bool ImportPreferences(TPdf& source);

    // Creates or replaces fileName with the document, through a temporary file in the
    // same folder renamed over the target. With `finishing`, the stamp, dates,
    // password and watermark are applied in the same write; when finishing fails
    // the unfinished document is written and the finishing error is rethrown, unless
    // outputs get a password: then nothing is written (a file at fileName stays).
    // A source file that changed since it was opened fails the save, writing nothing.
    // `option` and `version` are accepted and ignored: every save writes the whole
    // document, at the lowest version its content needs (callers pass saNone, pvUnknown).
    bool SaveAs(const QString& fileName, TSaveOption option = saNone, TPdfVersion version = pvUnknown,
                const OutputFinishing* finishing = nullptr);

    // The open document, for the finishing step and outline merging; nullptr while closed.
    QPDF* document() const;

    // Merge support: adds one top-level outline entry titled `title` pointing at the
    // first page imported from `source` since the last call, holding the source's own
    // outlines (remapped to the imported pages) as its children. No effect when no
    // page of the source was imported.
    void AddSourceOutline(TPdf& source, const QString& title);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The three instances the window owns and shares between inspection and the jobs.
struct PdfEngines {
    TPdf Pdf{QStringLiteral("Pdf")};
    TPdf Pdf2{QStringLiteral("Pdf2")};
    TPdf PdfNew{QStringLiteral("PdfNew")};

    // Closes every instance and empties its password (tidy-up after a failed job).
    void closeAll();
};
