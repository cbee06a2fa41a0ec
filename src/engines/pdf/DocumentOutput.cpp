#include "engines/pdf/DocumentOutput.h"

#include "engines/io/AtomicPdfWriter.h"
#include "engines/pdf/OutputEncryption.h"
#include "engines/pdf/OutputProtection.h"
#include "engines/pdf/PageImporter.h"
#include "engines/pdf/PdfSourceFile.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

DocumentOutput::DocumentOutput(PdfSourceFile& document) : document_(document) {}
DocumentOutput::~DocumentOutput() = default;

PageImporter& DocumentOutput::importer()
{
    if (!importer_)
        importer_ = std::make_unique<PageImporter>(document_.qpdf());
    return *importer_;
}

void DocumentOutput::importPage(PdfSourceFile& source, QPDFObjectHandle page, int before)
{
    importer().importPage(source, page, before);
}

void DocumentOutput::addSourceOutline(PdfSourceFile& source, const QString& title)
{
    importer().addSourceOutline(source, title);
}

std::exception_ptr DocumentOutput::save(const QString& path, const OutputFinishing* finishing,
                                        const Passwords& passwords,
                                        const std::function<void(const QString& message)>& sourceChanged)
{
    QPDF& doc = document_.qpdf();
    if (importer_)
        importer_->prepareWrite();
    PageImporter::removeLinkMarks(document_);
    const std::exception_ptr failure = finishing ? finishing->apply(doc) : nullptr;
    // An output that should be locked is written locked or not at all.
    if (failure && finishing->locksOutputs())
        std::rethrow_exception(failure);
    const std::string user = passwords.user.toStdString();
    const std::string owner = (passwords.owner.isEmpty() ? passwords.user : passwords.owner).toStdString();
    const bool encrypt = !passwords.user.isEmpty() || !passwords.owner.isEmpty();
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
        });
    return failure;
}
