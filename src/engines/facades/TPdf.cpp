#include "engines/facades/TPdf.h"

#include "base/EngineError.h"
#include "engines/pdf/OutputProtection.h"
#include "engines/pdf/DocumentOutput.h"
#include "engines/pdf/PageRange.h"
#include "engines/pdf/PageTreeBoundary.h"
#include "engines/pdf/PdfSourceFile.h"

#include <QDir>

#include <qpdf/QPDF.hh>

struct TPdf::Impl {
    QString name;
    QString fileName;
    QString password;
    bool pagesOnDemand = false;
    std::shared_ptr<PdfSourceFile> doc;
    std::unique_ptr<DocumentOutput> output;  // made when pages are copied in or the document saved
    QString lastImportFailure;

    [[noreturn]] void wrongState(bool active) const
    {
        throw EPdfError(QStringLiteral("Cannot perform this operation on an %1 %2 component")
                            .arg(active ? QStringLiteral("active") : QStringLiteral("inactive"), name));
    }
    void requireClosed() const
    {
        if (doc)
            wrongState(true);
    }
    void requireOpen() const
    {
        if (!doc)
            wrongState(false);
    }
    DocumentOutput& documentOutput()
    {
        if (!output)
            output = std::make_unique<DocumentOutput>(*doc);
        return *output;
    }
    void close()
    {
        output.reset();
        doc.reset();
    }
};

namespace {

QString openFailureText(PdfOpenFailure failure)
{
    switch (failure) {
    case PdfOpenFailure::FileNotFound: return QStringLiteral("File not found or could not be opened");
    case PdfOpenFailure::NotPdf: return QStringLiteral("File not in PDF format or corrupted");
    case PdfOpenFailure::PasswordRequired: return QStringLiteral("Password required or incorrect password");
    case PdfOpenFailure::UnsupportedSecurity: return QStringLiteral("Unsupported security scheme");
    case PdfOpenFailure::PageTree: return QStringLiteral("Page not found or content error");
    case PdfOpenFailure::Unknown: break;
    }
    return QStringLiteral("Unknown error");
}

}  // namespace

TPdf::TPdf(QString name)
    : d(std::make_unique<Impl>())
{
    d->name = std::move(name);
}

TPdf::~TPdf() = default;

const QString& TPdf::Name() const
{
    return d->name;
}
QString TPdf::FileName() const
{
    return d->fileName;
}
QString TPdf::Password() const
{
    return d->password;
}

void TPdf::setFileName(const QString& fileName)
{
    d->requireClosed();
    d->fileName = fileName;
}

void TPdf::setPassword(const QString& password)
{
    d->requireClosed();
    d->password = password;
}

void TPdf::setPagesOnDemand(bool on)
{
    d->requireClosed();
    d->pagesOnDemand = on;
}

void TPdf::ForgetPagesRead()
{
    if (!d->doc || (d->output && d->output->receivedPages()))
        return;  // closed, or a document pages were copied into
    try {
        d->doc->forgetPagesRead();
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    } catch (const std::exception&) {
        throw EPdfError(openFailureText(PdfOpenFailure::NotPdf));
    }
}

bool TPdf::Active() const
{
    return static_cast<bool>(d->doc);
}

void TPdf::setActive(bool active)
{
    if (!active) {
        d->close();
        return;
    }
    if (d->doc)
        return;
    try {
        d->doc =
            PdfSourceFile::open(d->fileName, d->password,
                                d->pagesOnDemand ? PdfSourceFile::PageReading::OnDemand : PdfSourceFile::PageReading::AllAtOnce);
    } catch (const PdfOpenError& error) {
        throw EPdfError(openFailureText(error.kind()));
    } catch (const std::bad_alloc&) {
        throw EPdfError(openFailureText(PdfOpenFailure::Unknown));
    } catch (const std::exception&) {
        throw EPdfError(openFailureText(PdfOpenFailure::Unknown));
    }
}

void TPdf::CreateDocument()
{
    d->requireClosed();
    try {
        d->doc = PdfSourceFile::createEmpty();
    } catch (const std::exception&) {
        throw EPdfError(QStringLiteral("Cannot create PDF document"));
    }
}

int TPdf::PageCount() const
{
    d->requireOpen();
    try {
        return d->doc->pageCount();
    } catch (const std::exception&) {
        throw EPdfError(openFailureText(PdfOpenFailure::PageTree));
    }
}

bool TPdf::ImportPages(TPdf& source, const QString& range, int pageNumber)
{
    d->requireOpen();
    source.d->requireOpen();
    d->lastImportFailure.clear();
    try {
        PdfSourceFile& from = *source.d->doc;
        const std::optional<std::vector<int>> pages = parsePageRange(range, from.pageCount());
        if (!pages) {
            d->lastImportFailure = QStringLiteral("the document has no page %1").arg(range);
            return false;
        }
        // Copy the handles first: importing from this very document changes its page list.
        std::vector<QPDFObjectHandle> toCopy;
        toCopy.reserve(pages->size());
        for (int page : *pages)
            toCopy.push_back(from.page(page - 1));
        int before = pageNumber - 1;
        DocumentOutput& output = d->documentOutput();
        for (size_t i = 0; i < toCopy.size(); ++i)
            output.importPage(*source.d->doc, toCopy[i], before++, (*pages)[i] - 1);
        return true;
    } catch (const std::bad_alloc&) {
        // Not a page that cannot be copied: leaving it out would give a short output.
        throw EOutOfMemory();
    } catch (const std::exception& error) {
        d->lastImportFailure = QString::fromLocal8Bit(error.what());
        return false;
    }
}

QString TPdf::LastImportFailure() const
{
    return d->lastImportFailure;
}

void TPdf::setCopyUsedResourcesOnly(bool on)
{
    d->requireOpen();
    d->doc->setCopyUsedResourcesOnly(on);
}

bool TPdf::ImportPreferences(TPdf& source)
{
    d->requireOpen();
    source.d->requireOpen();
    try {
        QPDF& from = source.d->doc->qpdf();
        QPDF& to = d->doc->qpdf();
        auto preferences = from.getRoot().getKey("/ViewerPreferences");
        if (!preferences.isDictionary())
            return false;
        if (&from == &to)
            return true;
        // Copied as direct objects, without qpdf's copy between documents: it would
        // follow references into the source (its page tree among them, which it does
        // not copy), and an indirect stand-in in the source would make qpdf read
        // every object of the source to number it. Preferences that are a page or a
        // node of the page tree are left out.
        QPDFObjectHandle copy = settingsCopy(preferences);
        if (!copy.isDictionary())
            return false;
        to.getRoot().replaceKey("/ViewerPreferences", copy);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The save option and the version are part of the engine's interface; callers pass
// saNone and pvUnknown, and both are accepted and ignored: every save writes the
// whole document, at the lowest version its content needs.
bool TPdf::SaveAs(const QString& fileName, TSaveOption, TPdfVersion, const OutputFinishing* finishing)
{
    d->requireOpen();
    std::exception_ptr failure;
    try {
        failure = d->documentOutput().save(fileName, finishing, {}, [](const QString& message) { throw EPdfError(message); });
    } catch (const FolioweaveError&) {
        throw;
    } catch (const std::exception& error) {
        throw EPdfError(QStringLiteral("Cannot save PDF document \"%1\": %2")
                            .arg(QDir::toNativeSeparators(fileName), QString::fromLocal8Bit(error.what())));
    }
    if (failure)
        std::rethrow_exception(failure);
    return true;
}

QPDF* TPdf::document() const
{
    return d->doc ? &d->doc->qpdf() : nullptr;
}

void TPdf::AddSourceOutline(TPdf& source, const QString& title)
{
    d->requireOpen();
    source.d->requireOpen();
    try {
        d->documentOutput().addSourceOutline(*source.d->doc, title);
    } catch (const std::exception&) {
        // Outlines are an extra: a source whose outline cannot be read adds none.
    }
}

void PdfEngines::closeAll()
{
    for (TPdf* pdf : {&Pdf, &Pdf2, &PdfNew}) {
        pdf->setActive(false);
        pdf->setPassword(QString());
        pdf->setPagesOnDemand(false);
    }
}
