/*
 * Runs the finishing steps of an output on one document opened in modify mode. Save comes last
 * because the passwords set before it are only stored in the document and take effect there.
 */
#include "engines/facades/OutputFileProtection.h"

#include "base/IntConversion.h"
#include "engines/facades/PdfServer.h"

void protectOutputFile(const QString& path, const ProtectionSettings& settings)
{
    const std::shared_ptr<PdfDocument> document = CoPdfReaderClass::Create()->Open(path, pdfModify);
    PdfDocumentInformation info = document->Info();
    // An empty stamp text falls back to the default one, so the producer is set either way.
    info.setProducer(settings.stampText.isEmpty() ? defaultStampText(QStringLiteral("Folioweave")) : settings.stampText);
    info.setCreationDate();
    info.setModificationDate();
    if (!settings.outputPdfPassword.isEmpty()) {
        PdfSecuritySettings security = document->SecuritySettings();
        security.setUserPassword(settings.outputPdfPassword);
        security.setOwnerPassword(settings.outputPdfPassword);
    }
    // Without pages the picture is not even loaded, and position texts that are no numbers raise
    // no error.
    if (!settings.watermarkPath.isEmpty() && document->PageCount() > 0) {
        const std::shared_ptr<XImageClass> image = XImageClass::FromFile(settings.watermarkPath);
        const int pages = document->PageCount();
        for (int index = 0; index < pages; ++index) {
            const std::shared_ptr<XGraphicsClass> surface = XGraphicsClass::FromPdfPage(document->Pages().Item(index));
            surface->DrawImage(*image, StrToInt(settings.watermarkX), StrToInt(settings.watermarkY));
        }
    }
    document->Save(path);
}
