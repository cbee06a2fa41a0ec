/*
 * Wraps the reading and writing of PDF files in document server objects and turns their failures
 * into engine errors with a text for the user. A reader opens a file into a PdfDocument, whose
 * Item hands out pages that share the source file; AddPage copies such a page through the target's
 * DocumentOutput. Information entries are changed in the document at once, while passwords wait in
 * it until Save. Handlers run from the most specific error type to std::exception, and that order
 * decides which text the caller sees.
 */
#include "engines/facades/PdfServer.h"

#include "base/EngineError.h"
#include "engines/pdf/OutputProtection.h"
#include "engines/pdf/DocumentInformation.h"
#include "engines/pdf/DocumentOutput.h"
#include "engines/pdf/PdfDate.h"
#include "engines/facades/PdfServerPrivate.h"
#include "engines/pdf/PdfSourceFile.h"

#include <QDir>

#include <qpdf/QPDF.hh>

namespace {

// The two password cases return a whole sentence without the path; the others only set a reason
// that the last line joins to the path. withPassword tells a missing password from a wrong one, as
// both arrive as PasswordRequired.
QString openFailureText(const PdfOpenError& error, const QString& path, bool withPassword)
{
    QString reason;
    switch (error.kind()) {
    case PdfOpenFailure::PasswordRequired:
        if (!withPassword)
            return QStringLiteral("A password is required to open the PDF document");
        return QStringLiteral("The specified password is invalid");
    case PdfOpenFailure::FileNotFound: reason = QStringLiteral("the file does not exist or cannot be read"); break;
    case PdfOpenFailure::NotPdf: reason = QStringLiteral("the file is not a PDF document or is damaged beyond repair"); break;
    case PdfOpenFailure::UnsupportedSecurity:
        reason = QStringLiteral("the document is protected by a security scheme that is not supported");
        break;
    case PdfOpenFailure::PageTree: reason = QStringLiteral("the pages of the document cannot be read"); break;
    case PdfOpenFailure::Unknown: reason = QString::fromLocal8Bit(error.detail().c_str()); break;
    }
    return QStringLiteral("Cannot open the PDF file \"%1\": %2").arg(QDir::toNativeSeparators(path), reason);
}

}  // namespace

// Made on first use, so a document that is only read never gets an output. It is bound to the file
// held at that moment, which is why Open puts the real file in place before anyone can call this.
DocumentOutput& PdfDocument::Impl::documentOutput()
{
    if (!output)
        output = std::make_unique<DocumentOutput>(*file);
    return *output;
}

// --- pages ---------------------------------------------------------------

PdfPage::PdfPage() = default;
PdfPage::~PdfPage() = default;
// Copies share one Impl, so copying a page object does not copy the page itself.
PdfPage::PdfPage(const PdfPage&) = default;
PdfPage& PdfPage::operator=(const PdfPage&) = default;

// Null for a page that was default-constructed. The pointer does not keep the document alive,
// unlike the source file, which the page shares.
PdfDocument* PdfPage::Owner() const
{
    return d ? d->owner : nullptr;
}

int PdfPages::Count() const
{
    return owner_.PageCount();
}

// Indexes count from 0: with 3 pages, 0 to 2 are valid, while -1 and 3 throw.
PdfPage PdfPages::Item(int index) const
{
    try {
        PdfSourceFile& file = *owner_.d->file;
        const int count = file.pageCount();
        if (index < 0 || index >= count)
            throw EOleException(
                QStringLiteral("The page index %1 is out of range: the document has %2 page(s)").arg(index).arg(count));
        PdfPage page;
        page.d = std::make_shared<PdfPage::Impl>();
        page.d->owner = &owner_;
        page.d->page = file.page(index);
        page.d->index = index;
        page.d->source = owner_.d->file;
        page.d->openMode = owner_.d->openMode;
        return page;
    } catch (const FolioweaveError&) {
        // Lets the range error above through with its own text, instead of wrapping it as a
        // failure to read the pages.
        throw;
    } catch (const std::exception& error) {
        throw EOleException(
            QStringLiteral("The pages of the document cannot be read: %1").arg(QString::fromLocal8Bit(error.what())));
    }
}

// --- document information and security -------------------------------------

namespace {

// Runs one change of the information and rewords whatever standard exception it throws. The
// setters fetch the QPDF inside the lambda, so a failure there is covered too.
template <typename Set>
void setInformation(const Set& set)
{
    try {
        set();
    } catch (const std::exception& error) {
        throw EOleException(
            QStringLiteral("The document information cannot be changed: %1").arg(QString::fromLocal8Bit(error.what())));
    }
}

}  // namespace

void PdfDocumentInformation::setProducer(const QString& text)
{
    setInformation([&] { setInformationText(owner_.qpdf(), "/Producer", text); });
}

// Each date setter asks for the current time itself, so the creation and modification dates of one
// run can differ slightly.
void PdfDocumentInformation::setCreationDate()
{
    setInformation([&] { setInformationDate(owner_.qpdf(), "/CreationDate", currentPdfDate()); });
}

void PdfDocumentInformation::setModificationDate()
{
    setInformation([&] { setInformationDate(owner_.qpdf(), "/ModDate", currentPdfDate()); });
}

// Only remembered here; nothing is encrypted until Save passes both passwords on. A call after
// Save has no effect on the file already written.
void PdfSecuritySettings::setUserPassword(const QString& password)
{
    owner_.d->userPassword = password;
}
void PdfSecuritySettings::setOwnerPassword(const QString& password)
{
    owner_.d->ownerPassword = password;
}

// --- document ------------------------------------------------------------

PdfDocument::PdfDocument()
    : d(std::make_unique<Impl>())
{
    // Every document starts with an empty file, also one made by the reader, which then replaces
    // it with the opened one.
    try {
        d->file = PdfSourceFile::createEmpty();
    } catch (const std::exception&) {
        throw EOleException(QStringLiteral("Cannot create PDF document"));
    }
}

PdfDocument::~PdfDocument()
{
    d->output.reset();  // before the document it copies into
}

int PdfDocument::PageCount() const
{
    try {
        return d->file->pageCount();
    } catch (const std::exception& error) {
        throw EOleException(
            QStringLiteral("The pages of the document cannot be read: %1").arg(QString::fromLocal8Bit(error.what())));
    }
}

PdfPages PdfDocument::Pages()
{
    return PdfPages(*this);
}
PdfDocumentInformation PdfDocument::Info()
{
    return PdfDocumentInformation(*this);
}
PdfSecuritySettings PdfDocument::SecuritySettings()
{
    return PdfSecuritySettings(*this);
}
QPDF& PdfDocument::qpdf() const
{
    return d->file->qpdf();
}

// Appends a copy of the page to this document. The page must come from a live source: a
// default-constructed PdfPage has no Impl and is refused before anything is copied.
void PdfDocument::AddPage(const PdfPage& page)
{
    if (!page.d || !page.d->source || !page.d->page.isInitialized())
        throw EOleException(QStringLiteral("The page to add belongs to no document"));
    // A page of a document opened with pdfModify may only go back into that same document; added
    // to another one it throws. Pages opened for import may go anywhere.
    if (page.d->openMode == pdfModify && page.d->source != d->file)
        throw EOleException(QStringLiteral("A page can only be added from a document that was opened for import (open mode 1)"));
    try {
        d->documentOutput().importPage(*page.d->source, page.d->page, PageCount(), page.d->index);
    } catch (const FolioweaveError&) {
        throw;
    } catch (const std::bad_alloc&) {
        // Running out of memory keeps its own error type here, whereas Open and ForgetPagesRead
        // report it as EOleException.
        throw EOutOfMemory();
    } catch (const std::exception& error) {
        throw EOleException(QStringLiteral("The page cannot be added: %1").arg(QString::fromLocal8Bit(error.what())));
    }
}

// Acts on pages copied out of this document, so it belongs on the source, not on the document that
// receives them.
void PdfDocument::setCopyUsedResourcesOnly(bool on)
{
    d->file->setCopyUsedResourcesOnly(on);
}

// Reading the file afresh voids the object handles in pages fetched earlier, so call it only
// between outputs and get the pages again with Item.
void PdfDocument::ForgetPagesRead()
{
    try {
        d->file->forgetPagesRead();
    } catch (const std::bad_alloc&) {
        throw EOleException(QStringLiteral("There is not enough memory to read the PDF file \"%1\" again")
                                .arg(QDir::toNativeSeparators(d->file->path())));
    } catch (const std::exception& error) {
        throw EOleException(QStringLiteral("Cannot read the PDF file \"%1\" again: %2")
                                .arg(QDir::toNativeSeparators(d->file->path()), QString::fromLocal8Bit(error.what())));
    }
}

void PdfDocument::AddSourceOutline(PdfDocument& source, const QString& title)
{
    try {
        d->documentOutput().addSourceOutline(*source.d->file, title);
    } catch (const std::exception&) {
        // Outlines are an extra: a source whose outline cannot be read adds none.
    }
}

void PdfDocument::Save(const QString& path, const OutputFinishing* finishing)
{
    // Saving can fail in two ways: by throwing, or by returning an exception. The returned one is
    // kept here and rethrown after the handlers, so it reaches the caller with its own type and
    // text.
    std::exception_ptr failure;
    try {
        failure = d->documentOutput().save(path, finishing, {d->userPassword, d->ownerPassword},
                                           [](const QString& message) { throw EOleException(message); });
    } catch (const EFileError& error) {
        // Has to stand before the FolioweaveError handler, as the first match wins; file errors
        // thus leave as EOleException with their message unchanged.
        throw EOleException(error.message());
    } catch (const FolioweaveError&) {
        throw;
    } catch (const std::exception& error) {
        throw EOleException(QStringLiteral("Cannot save the PDF document \"%1\": %2")
                                .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(error.what())));
    }
    if (failure)
        std::rethrow_exception(failure);
}

// --- reader --------------------------------------------------------------

std::shared_ptr<PdfDocument> PdfReaderClass::Open(const QString& path, int openMode)
{
    // An empty password counts as none given, so an encrypted file is reported as needing a
    // password, not as having a wrong one.
    return Open(path, QString(), openMode);
}

std::shared_ptr<PdfDocument> PdfReaderClass::Open(const QString& path, const QString& password, int openMode)
{
    // Checked before the file is touched, so a wrong mode is reported even when the file is
    // missing.
    if (openMode != pdfModify && openMode != pdfImport)
        throw EOleException(QStringLiteral("The open mode %1 is not valid: use 0 (modify) or 1 (import)").arg(openMode));
    auto document = std::make_shared<PdfDocument>();
    try {
        document->d->file = PdfSourceFile::open(
            path, password, pagesOnDemand_ ? PdfSourceFile::PageReading::OnDemand : PdfSourceFile::PageReading::AllAtOnce);
    } catch (const PdfOpenError& error) {
        throw EOleException(openFailureText(error, path, !password.isEmpty()));
    } catch (const std::bad_alloc&) {
        throw EOleException(QStringLiteral("Cannot open the PDF file \"%1\": there is not enough memory to read it")
                                .arg(QDir::toNativeSeparators(path)));
    } catch (const std::exception& error) {
        throw EOleException(QStringLiteral("Cannot open the PDF file \"%1\": %2")
                                .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(error.what())));
    }
    // Item copies the mode into each page, where AddPage later reads it.
    document->d->openMode = openMode;
    return document;
}

// Each call gives a new reader, so the choice to read pages on demand is not shared between
// callers.
std::shared_ptr<PdfReaderClass> CoPdfReaderClass::Create()
{
    return std::make_shared<PdfReaderClass>();
}
std::shared_ptr<PdfDocument> CoPdfDocument::Create()
{
    return std::make_shared<PdfDocument>();
}
