#include "engines/pdf/DocumentOutput.h"

#include "engines/io/AtomicPdfWriter.h"
#include "engines/io/DirectPdfWriter.h"
#include "engines/pdf/DocumentAttachments.h"
#include "engines/pdf/DocumentVersion.h"
#include "engines/pdf/OptionalContent.h"
#include "engines/pdf/OutputEncryption.h"
#include "engines/pdf/OutputProtection.h"
#include "engines/pdf/PageImporter.h"
#include "engines/pdf/PageLabels.h"
#include "engines/pdf/PdfSourceFile.h"
#include "engines/pdf/StoredStreams.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <optional>

DocumentOutput::DocumentOutput(PdfSourceFile& document)
    : document_(document)
{}
DocumentOutput::~DocumentOutput() = default;

PageImporter& DocumentOutput::importer()
{
    if (!importer_)
        importer_ = std::make_unique<PageImporter>(document_.qpdf());
    return *importer_;
}

void DocumentOutput::importPage(PdfSourceFile& source, QPDFObjectHandle page, int before, int sourceIndex)
{
    QPDF& doc = document_.qpdf();
    const int pagesBefore = static_cast<int>(doc.getAllPages().size());
    importer().importPage(source, page, before);
    if (!labels_) {
        labels_ = std::make_unique<OutputPageLabels>();
        layers_ = std::make_unique<OutputOptionalContent>();
        data_ = std::make_unique<OutputDocumentData>();
    }
    // What a reader sees of the page's document besides the page is an extra: a
    // source whose labels, layers or name trees cannot be read gives what can be
    // read of them and never stops the job.
    const int position = before < 0 ? 0 : (before > pagesBefore ? pagesBefore : before);
    try {
        labels_->pageCopied(doc, source, sourceIndex, position, pagesBefore);
    } catch (const std::exception&) {}
    try {
        layers_->pageCopied(doc, source, page);
    } catch (const std::exception&) {}
    try {
        data_->sourceUsed(doc, source);
    } catch (const std::exception&) {}
}

void DocumentOutput::addSourceOutline(PdfSourceFile& source, const QString& title)
{
    importer().addSourceOutline(source, title);
}

std::exception_ptr DocumentOutput::save(const QString& path, const OutputFinishing* finishing, const Passwords& passwords,
                                        const std::function<void(const QString& message)>& sourceChanged)
{
    QPDF& doc = document_.qpdf();
    if (importer_)
        importer_->prepareWrite();
    if (labels_) {
        try {
            labels_->write(doc);
        } catch (const std::exception&) {}
        try {
            layers_->write(doc);
        } catch (const std::exception&) {}
    }
    PageImporter::removeLinkMarks(document_);
    const std::exception_ptr failure = finishing ? finishing->apply(doc) : nullptr;
    // An output that should be locked is written locked or not at all.
    if (failure && finishing->locksOutputs())
        std::rethrow_exception(failure);
    const bool built = document_.path().isEmpty();
    if (built)
        markStreamsWrittenAsStored(doc);  // a document built here: no object is read by it
    const std::string user = passwords.user.toStdString();
    const std::string owner = (passwords.owner.isEmpty() ? passwords.user : passwords.owner).toStdString();
    const bool encrypt = !passwords.user.isEmpty() || !passwords.owner.isEmpty();
    // A document built here and written unlocked needs nothing of qpdf's writer but
    // its version (an opened one keeps its object streams).
    std::optional<DirectWriteRequest> direct;
    if (built && !encrypt && !(finishing && !failure && finishing->locksOutputs())) {
        direct.emplace();
        // The importer's starts from the document's own.
        direct->version = importer_ ? importer_->minimumVersion() : documentVersion(doc);
        direct->ranges = importer_ ? &importer_->storedStreams() : nullptr;
        direct->name = path.toStdString();
    }
    writePdfAtomically(
        doc, path,
        [&](QPDFWriter& writer) {
            if (importer_)
                importer_->configureWriter(writer);
            if (encrypt)
                encryptWithAes256(writer, user, owner);
            if (finishing && !failure)
                finishing->configureWriter(writer);
        },
        [&] {
            if (const auto changed = importer_ ? importer_->changedSource() : std::nullopt)
                sourceChanged(PageImporter::changedSourceMessage(*changed));
        },
        direct ? &*direct : nullptr);
    return failure;
}
