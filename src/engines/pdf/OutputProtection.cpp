#include "engines/pdf/OutputProtection.h"
#include "base/IntConversion.h"

#include "FolioweaveBuild.h"
#include "base/EngineError.h"
#include "engines/pdf/DocumentInformation.h"
#include "engines/pdf/OutputEncryption.h"
#include "engines/pdf/PdfDate.h"
#include "engines/pdf/Watermark.h"

#include <QDateTime>
#include <QFileInfo>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <future>
#include <mutex>
#include <optional>

QString defaultStampText(const QString& windowCaption)
{
    return windowCaption + QStringLiteral(" (") + QStringLiteral(FOLIOWEAVE_WEB_HOST) + QLatin1Char(')');
}

struct OutputFinishing::PictureCache {
    std::mutex mutex;  // outputs of one job may be finished on several threads
    QString path;
    qint64 size = -1;
    QDateTime modified;
    std::optional<WatermarkImage> image;
    // The picture read ahead; the fields above are its until it is waited for.
    // Last, so that it is waited for before the others go.
    std::future<void> ahead;

    void waitForReadingAhead()
    {
        if (ahead.valid())
            ahead.get();
    }
};

OutputFinishing::OutputFinishing(ProtectionSettings settings)
    : settings_(std::move(settings))
    , cache_(std::make_shared<PictureCache>())
{}

OutputFinishing::~OutputFinishing() = default;

void OutputFinishing::readPictureAhead() const
{
    PictureCache& cache = *cache_;
    const std::lock_guard<std::mutex> lock(cache.mutex);
    if (settings_.watermarkPath.isEmpty() || cache.ahead.valid() || cache.image)
        return;
    const QString path = settings_.watermarkPath;
    PictureCache* target = cache_.get();  // outlives the reading: the future is waited for first
    cache.ahead = std::async(std::launch::async, [target, path] {
        // What the file is before it is read: a change meanwhile makes apply() read it again.
        const QFileInfo file(path);
        const qint64 size = file.size();
        const QDateTime modified = file.lastModified();
        try {
            WatermarkImage image = WatermarkImage::fromFile(path);
            target->path = path;
            target->size = size;
            target->modified = modified;
            target->image = std::move(image);
        } catch (...) {
            // Told by apply(), which reads the picture again.
        }
    });
}

namespace {

// The stamp goes into /Producer: the entry that names the program that produced
// the file. The dates are read from the clock for each entry (the zone once).
void stampInformation(QPDF& doc, const QString& stampText)
{
    setInformationText(doc, "/Producer", stampText);
    setInformationDate(doc, "/CreationDate", currentPdfDate());
    setInformationDate(doc, "/ModDate", currentPdfDate(ZoneLookup::AsJustLookedUp));
}

}  // namespace

std::exception_ptr OutputFinishing::apply(QPDF& doc) const
{
    try {
        // First everything that can fail, without changing doc: the picture, then the
        // position, then reading every page.
        std::optional<WatermarkImage> image;
        std::optional<WatermarkPlan> plan;
        if (!settings_.watermarkPath.isEmpty()) {
            const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(doc).getAllPages();
            if (!pages.empty()) {
                PictureCache& cache = *cache_;
                const std::lock_guard<std::mutex> lock(cache.mutex);
                cache.waitForReadingAhead();
                const QFileInfo file(settings_.watermarkPath);
                if (cache.image && cache.path == settings_.watermarkPath && file.exists() && file.size() == cache.size
                    && file.lastModified() == cache.modified) {
                    image = cache.image;
                } else {
                    cache.image.reset();
                    image = WatermarkImage::fromFile(settings_.watermarkPath);
                    cache.path = settings_.watermarkPath;
                    cache.size = file.size();
                    cache.modified = file.lastModified();
                    cache.image = image;
                }
                // The texts are the same for every page, so one conversion stands for
                // the conversion of each page and fails where the first page would.
                const int x = StrToInt(settings_.watermarkX);
                const int y = StrToInt(settings_.watermarkY);
                plan.emplace(image->sizeInPoints(), x, y, image->orientation());
                for (const QPDFPageObjectHelper& page : pages)
                    plan->addPage(page.getObjectHandle());
            }
        }

        // Then the changes, none of which can fail half-way.
        stampInformation(doc,
                         settings_.stampText.isEmpty() ? defaultStampText(QStringLiteral("Folioweave")) : settings_.stampText);
        if (plan)
            plan->commit(doc, image->embedIn(doc));
        return nullptr;
    } catch (const FolioweaveError&) {
        return std::current_exception();
    } catch (const std::exception& e) {
        return std::make_exception_ptr(EOleException(QString::fromUtf8(e.what())));
    }
}

void OutputFinishing::configureWriter(QPDFWriter& writer) const
{
    if (settings_.outputPdfPassword.isEmpty())
        return;
    // The same password to open and for full rights.
    const std::string password = settings_.outputPdfPassword.toStdString();
    encryptWithAes256(writer, password, password);
}
