#include "app/PageRenderer.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPainter>
#include <QPdfDocument>

#include <memory>

// Lives on the drawing thread: opens each file once (the last few are kept open)
// and draws the newest request each time it is woken.
class PageRenderer::Worker : public QObject {
public:
    explicit Worker(PageRenderer& owner) : owner_(owner) {}

    void drawNext()
    {
        bool found = false;
        const Request request = owner_.takeNewest(found);
        if (!found)
            return;
        PageFailure failure = PageFailure::None;
        QImage image;
        QPdfDocument* document = open(request.source, request.generation, failure);
        if (document) {
            const int index = request.page - 1;
            const QSizeF points = document->pagePointSize(index);
            if (index < 0 || index >= document->pageCount() || points.isEmpty()) {
                failure = PageFailure::NotDrawn;
            } else {
                const qreal scale = ThumbnailSide / std::max(points.width(), points.height());
                const QSize size(std::max(1, qRound(points.width() * scale)), std::max(1, qRound(points.height() * scale)));
                image = document->render(index, size);
                if (image.isNull()) {
                    failure = PageFailure::NotDrawn;
                } else {
                    // The sheet's edge, so a white page stands out from the view.
                    QPainter painter(&image);
                    painter.setPen(QColor(150, 150, 150));
                    painter.drawRect(image.rect().adjusted(0, 0, -1, -1));
                }
            }
        }
        if (request.generation != owner_.generation_.load())
            return;  // cancelled while it was drawn
        const PageSource source = request.source;
        const int page = request.page;
        const int code = static_cast<int>(failure);
        QMetaObject::invokeMethod(&owner_, [owner = &owner_, source, page, image, code] { owner->finished(source, page, image, code); },
                                  Qt::QueuedConnection);
    }

private:
    // A file is opened again after a cancel: it may have changed since.
    QPdfDocument* open(const PageSource& source, quint64 generation, PageFailure& failure)
    {
        std::erase_if(documents_, [generation](const OpenDocument& open) { return open.generation != generation; });
        for (auto& open : documents_)
            if (open.path == source.path && open.password == source.password) {
                failure = open.failure;
                return failure == PageFailure::None ? open.document.get() : nullptr;
            }
        OpenDocument opened{source.path, source.password, std::make_unique<QPdfDocument>(), PageFailure::None, generation};
        if (!QFileInfo(source.path).isFile()) {
            opened.failure = PageFailure::FileMissing;
        } else {
            opened.document->setPassword(source.password);
            switch (opened.document->load(source.path)) {
            case QPdfDocument::Error::None:
                break;
            case QPdfDocument::Error::FileNotFound:
                opened.failure = PageFailure::FileMissing;
                break;
            case QPdfDocument::Error::IncorrectPassword:
                opened.failure = PageFailure::Password;
                break;
            default:
                opened.failure = PageFailure::Damaged;
                break;
            }
        }
        if (documents_.size() >= 4)
            documents_.erase(documents_.begin());
        documents_.push_back(std::move(opened));
        failure = documents_.back().failure;
        return failure == PageFailure::None ? documents_.back().document.get() : nullptr;
    }

    struct OpenDocument {
        QString path;
        QString password;
        std::unique_ptr<QPdfDocument> document;
        PageFailure failure;
        quint64 generation;
    };
    PageRenderer& owner_;
    std::vector<OpenDocument> documents_;
};

PageRenderer::PageRenderer(QObject* parent) : QObject(parent), images_(CacheBytes)
{
    worker_ = new Worker(*this);
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.setObjectName(QStringLiteral("PageRenderer"));
    thread_.start(QThread::LowPriority);
}

PageRenderer::~PageRenderer()
{
    cancelPending();
    thread_.quit();
    thread_.wait();
}

PageSource PageSource::of(const QString& path, const QString& password)
{
    const QFileInfo file(path);
    return {path, password, QString::number(file.size()) + QLatin1Char('@') + QString::number(file.lastModified().toMSecsSinceEpoch())};
}

QString PageRenderer::keyOf(const PageSource& source, int page)
{
    return QString::number(page) + QLatin1Char('|') + source.stamp + QLatin1Char('|') + source.path;
}

QImage PageRenderer::page(const PageSource& source, int page, PageFailure* failure)
{
    const QString key = keyOf(source, page);
    if (failure)
        *failure = failures_.value(key, PageFailure::None);
    if (const QImage* image = images_.object(key))
        return *image;
    if (failures_.contains(key) || queued_.contains(key))
        return {};
    queued_.insert(key);
    {
        const QMutexLocker lock(&mutex_);
        pending_.append({source, page, generation_.load()});
    }
    QMetaObject::invokeMethod(worker_, [worker = worker_] { worker->drawNext(); }, Qt::QueuedConnection);
    return {};
}

void PageRenderer::cancelPending()
{
    const QMutexLocker lock(&mutex_);
    ++generation_;
    pending_.clear();
    queued_.clear();
    failures_.clear();  // a file put right since is tried again
}

int PageRenderer::pendingCount() const
{
    const QMutexLocker lock(&mutex_);
    return static_cast<int>(pending_.size());
}

PageRenderer::Request PageRenderer::takeNewest(bool& found)
{
    const QMutexLocker lock(&mutex_);
    found = !pending_.isEmpty();
    return found ? pending_.takeLast() : Request{};
}

void PageRenderer::finished(const PageSource& source, int page, const QImage& image, int failure)
{
    const QString key = keyOf(source, page);
    if (!queued_.remove(key))
        return;  // cancelled meanwhile
    if (failure != static_cast<int>(PageFailure::None))
        failures_.insert(key, static_cast<PageFailure>(failure));
    else
        images_.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes()));
    Q_EMIT pageReady(source.path, page);
}
