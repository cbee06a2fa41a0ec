#include "jobs/JobEngine.h"

#include "base/EngineError.h"
#include "engines/pdf/OutputProtection.h"
#include "engines/facades/PdfServer.h"
#include "engines/facades/TPdf.h"

#include <QDir>

namespace {

TPdf& sourceInstance(PdfEngines& engines, int slot)
{
    return slot == 0 ? engines.Pdf : engines.Pdf2;
}

// The copies of an output read their data from the source files, not from the
// objects parsed for them: those go before the write rather than after it (a split
// of 200 picture pages into one file: 3.5 MB of heap while it writes, against 5.5).
// A file that cannot be read again keeps its reading: the write, which reads it
// too, says what is wrong.
template <typename Forget>
void forgetPagesReadBeforeWrite(const Forget& forget)
{
    try {
        forget();
    } catch (const FolioweaveError&) {}
}

}  // namespace

void TPdfJobEngine::openSource(int slot, const SourceFile& file, SourceUse use)
{
    TPdf& pdf = sourceInstance(engines_, slot);
    pdf.setFileName(file.fullPath());
    if (!file.password.isEmpty())
        pdf.setPassword(file.password);
    pdf.setPagesOnDemand(use == SourceUse::Parts);
    pdf.setActive(true);
    if (use == SourceUse::Parts)
        pdf.setCopyUsedResourcesOnly(true);
}

qint32 TPdfJobEngine::sourcePageCount(int slot)
{
    return sourceInstance(engines_, slot).PageCount();
}

void TPdfJobEngine::closeSource(int slot)
{
    TPdf& pdf = sourceInstance(engines_, slot);
    pdf.setActive(false);
    // A password left behind would be tried on the next file opened without one.
    pdf.setPassword(QString());
    pdf.setPagesOnDemand(false);
}

void TPdfJobEngine::beginOutput(bool withViewerPreferences)
{
    engines_.Pdf.ForgetPagesRead();
    engines_.Pdf2.ForgetPagesRead();
    engines_.PdfNew.CreateDocument();
    if (withViewerPreferences)
        engines_.PdfNew.ImportPreferences(engines_.Pdf);
}

void TPdfJobEngine::appendPage(int slot, qint32 page)
{
    // A page that cannot be copied ends the job: left out, it would make a short
    // output reported as complete.
    TPdf& source = sourceInstance(engines_, slot);
    if (!engines_.PdfNew.ImportPages(source, QString::number(page), engines_.PdfNew.PageCount() + 1))
        throw EPdfError(QStringLiteral("Page %1 of \"%2\" cannot be copied: %3")
                            .arg(page)
                            .arg(QDir::toNativeSeparators(source.FileName()), engines_.PdfNew.LastImportFailure()));
}

qint32 TPdfJobEngine::outputPageCount()
{
    return engines_.PdfNew.PageCount();
}

void TPdfJobEngine::addSourceOutline(int slot, const QString& title)
{
    engines_.PdfNew.AddSourceOutline(sourceInstance(engines_, slot), title);
}

void TPdfJobEngine::saveOutput(const QString& path, const OutputFinishing& finishing)
{
    forgetPagesReadBeforeWrite([this] {
        engines_.Pdf.ForgetPagesRead();
        engines_.Pdf2.ForgetPagesRead();
    });
    engines_.PdfNew.SaveAs(path, saNone, pvUnknown, &finishing);
    engines_.PdfNew.setActive(false);
}

void TPdfJobEngine::discardOutput()
{
    engines_.PdfNew.setActive(false);
}

std::shared_ptr<JobEngine> makeOwnTPdfJobEngine()
{
    struct Own {
        PdfEngines engines;
        TPdfJobEngine engine{engines};
        ~Own()
        {
            try {
                engines.closeAll();
            } catch (...) {}
        }
    };
    auto own = std::make_shared<Own>();
    return std::shared_ptr<JobEngine>(own, &own->engine);
}

ServerJobEngine::~ServerJobEngine() = default;

PdfDocument& ServerJobEngine::source(int slot) const
{
    const auto& document = sources_[slot == 0 ? 0 : 1];
    if (!document)
        throw EOleException(QStringLiteral("No document is open"));
    return *document;
}

PdfDocument& ServerJobEngine::output() const
{
    if (!output_)
        throw EOleException(QStringLiteral("No output document has been begun"));
    return *output_;
}

void ServerJobEngine::openSource(int slot, const SourceFile& file, SourceUse use)
{
    if (!reader_ || readerPerSource_)
        reader_ = CoPdfReaderClass::Create();
    auto& document = sources_[slot == 0 ? 0 : 1];
    // The previous source of this slot is released when the new one takes its place.
    document.reset();
    reader_->setPagesOnDemand(use == SourceUse::Parts);
    document = file.password.isEmpty() ? reader_->Open(file.fullPath(), pdfImport)
                                       : reader_->Open(file.fullPath(), file.password, pdfImport);
    if (use == SourceUse::Parts)
        document->setCopyUsedResourcesOnly(true);
}

qint32 ServerJobEngine::sourcePageCount(int slot)
{
    return source(slot).PageCount();
}

void ServerJobEngine::closeSource(int slot)
{
    (void)slot;  // released when the next source takes its place, or at the end of the run
}

void ServerJobEngine::beginOutput(bool withViewerPreferences)
{
    (void)withViewerPreferences;  // the document server copies no viewer preferences
    output_.reset();
    for (const auto& document : sources_)
        if (document)
            document->ForgetPagesRead();
    output_ = CoPdfDocument::Create();
}

void ServerJobEngine::appendPage(int slot, qint32 page)
{
    // The page collection is fetched again for every page; it counts from 0.
    PdfDocument& from = source(slot);
    output().AddPage(from.Pages().Item(page - 1));
}

qint32 ServerJobEngine::outputPageCount()
{
    return output().PageCount();
}

void ServerJobEngine::addSourceOutline(int slot, const QString& title)
{
    output().AddSourceOutline(source(slot), title);
}

void ServerJobEngine::saveOutput(const QString& path, const OutputFinishing& finishing)
{
    forgetPagesReadBeforeWrite([this] {
        for (const auto& document : sources_)
            if (document)
                document->ForgetPagesRead();
    });
    output().Save(path, &finishing);
    output_.reset();
}

void ServerJobEngine::discardOutput()
{
    output_.reset();
}
