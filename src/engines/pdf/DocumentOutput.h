#pragma once

// The output side of the document layer: pages appended from sources with their
// outlines, and the one write that finishes the document and saves it atomically.
// Both engines build their outputs through it; they differ only in their texts.

#include <QString>

#include <exception>
#include <functional>
#include <memory>

#include <qpdf/QPDFObjectHandle.hh>

class OutputDocumentData;
class OutputFinishing;
class OutputOptionalContent;
class OutputPageLabels;
class PageImporter;
class PdfSourceFile;

class DocumentOutput {
public:
    explicit DocumentOutput(PdfSourceFile& document);
    ~DocumentOutput();
    DocumentOutput(const DocumentOutput&) = delete;
    DocumentOutput& operator=(const DocumentOutput&) = delete;

    // True once a page was copied into the document (see PageImporter).
    bool receivedPages() const { return static_cast<bool>(importer_); }
    // Copies `page` of `source` before position `before` (from 0). `sourceIndex`
    // is the page's number in its source, from 0 (-1: not known), for its label.
    // The page also brings along what of its document a reader sees of it: its
    // label, its layers, the document's attached files and language (see
    // OutputPageLabels, OutputOptionalContent, OutputDocumentData).
    void importPage(PdfSourceFile& source, QPDFObjectHandle page, int before, int sourceIndex = -1);
    // One outline entry for the pages taken from `source` since the last call.
    void addSourceOutline(PdfSourceFile& source, const QString& title);

    // Passwords set on the document itself (the document server's security
    // settings); empty: none. The owner password defaults to the user password.
    struct Passwords {
        QString user, owner;
    };

    // Prepares the links and the version, applies `finishing` and writes the
    // document to path (writePdfAtomically). A finishing that fails on an output
    // that should be locked throws and writes nothing; otherwise the unfinished
    // document is written and the failure returned, for the caller to throw after
    // its own handling of the write. `sourceChanged` throws the caller's error for
    // a source file changed since it was opened (PageImporter::changedSource).
    std::exception_ptr save(const QString& path, const OutputFinishing* finishing, const Passwords& passwords,
                            const std::function<void(const QString& message)>& sourceChanged);

private:
    PageImporter& importer();

    PdfSourceFile& document_;
    std::unique_ptr<PageImporter> importer_;
    std::unique_ptr<OutputPageLabels> labels_;
    std::unique_ptr<OutputOptionalContent> layers_;
    std::unique_ptr<OutputDocumentData> data_;
};
