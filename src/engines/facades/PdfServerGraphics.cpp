// The image and drawing-surface classes of the document server, over the
// watermark code: a picture is read once and embedded once per document, however
// many pages it is drawn on, and pages drawn alike share their drawing.

#include "base/EngineError.h"
#include "engines/facades/PdfServer.h"
#include "engines/facades/PdfServerPrivate.h"
#include "engines/pdf/Watermark.h"

#include <qpdf/QPDF.hh>

#include <map>
#include <optional>

struct XImageClass::Impl {
    std::optional<WatermarkImage> image;
    struct Embedded {
        QPDFObjectHandle image;
        WatermarkStreams streams;  // shared by the pages it is drawn on
    };
    std::map<unsigned long long, Embedded> embedded;  // by QPDF::getUniqueId()
};

struct XGraphicsClass::Impl {
    std::shared_ptr<PdfPage::Impl> page;
};

XImageClass::~XImageClass() = default;
XGraphicsClass::~XGraphicsClass() = default;

std::shared_ptr<XImageClass> XImageClass::FromFile(const QString& path)
{
    auto result = std::make_shared<XImageClass>();
    result->d = std::make_unique<Impl>();
    result->d->image = WatermarkImage::fromFile(path);
    return result;
}

std::shared_ptr<XGraphicsClass> XGraphicsClass::FromPdfPage(const PdfPage& page)
{
    if (!page.d || !page.d->page.isDictionary())
        throw EOleException(QStringLiteral("The page is not part of a document."));
    auto result = std::make_shared<XGraphicsClass>();
    result->d = std::make_unique<Impl>();
    result->d->page = page.d;
    return result;
}

void XGraphicsClass::DrawImage(XImageClass& image, double x, double y)
{
    if (!image.d || !image.d->image)
        throw EOleException(QStringLiteral("The image holds no picture."));
    QPDFObjectHandle page = d->page->page;
    QPDF* doc = page.getOwningQPDF();
    if (!doc)
        throw EOleException(QStringLiteral("The page is not part of a document."));
    try {
        WatermarkPlan plan(image.d->image->sizeInPoints(), x, y, image.d->image->orientation());
        plan.addPage(page);  // reads only: a damaged page changes nothing
        XImageClass::Impl::Embedded& embedded = image.d->embedded[doc->getUniqueId()];
        if (!embedded.image.isInitialized())
            embedded.image = image.d->image->embedIn(*doc);
        plan.commit(*doc, embedded.image, &embedded.streams);
    } catch (const FolioweaveError&) {
        throw;
    } catch (const std::exception& e) {
        throw EOleException(QString::fromUtf8(e.what()));
    }
}
