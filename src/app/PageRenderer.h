#pragma once

// Thumbnails of PDF pages, drawn by Qt PDF on a thread of its own so the window
// never waits for a page. The newest request is drawn first: a view asks for the
// items it shows, so what is on screen comes before what was scrolled past.
// Drawn pictures are kept in a cache bounded by its size in bytes.

#include <QCache>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QThread>
#include <QVector>

#include <atomic>

// A listed file and the password it was listed with (empty when it needs none).
struct PageSource {
    QString path;
    QString password;
    // The file's size and time of change when it was shown: a file replaced since
    // is drawn anew, not taken from the cache.
    QString stamp;
    static PageSource of(const QString& path, const QString& password);
};

// Why a page is not shown.
enum class PageFailure { None, FileMissing, Damaged, Password, NotDrawn };

class PageRenderer : public QObject {
    Q_OBJECT
public:
    // 64 MB of pictures: about 1500 thumbnails of 160 x 226 pixels.
    static constexpr qint64 CacheBytes = 64LL * 1024 * 1024;
    // The longer side of a thumbnail, in pixels.
    static constexpr int ThumbnailSide = 160;

    explicit PageRenderer(QObject* parent = nullptr);
    ~PageRenderer() override;

    // The picture of page `page` (from 1) when drawn; otherwise a null image and
    // the page is queued, or `failure` says why it cannot be drawn.
    QImage page(const PageSource& source, int page, PageFailure* failure = nullptr);
    // Forgets every page not drawn yet (the file or the rule changed).
    void cancelPending();
    int pendingCount() const;

Q_SIGNALS:
    // Page `page` of `path` is drawn, or failed: page() now answers for it.
    void pageReady(const QString& path, int page);

private:
    struct Request {
        PageSource source;
        int page;
        quint64 generation;
    };
    class Worker;
    static QString keyOf(const PageSource& source, int page);
    void finished(const PageSource& source, int page, const QImage& image, int failure);
    Request takeNewest(bool& found);

    QCache<QString, QImage> images_;
    QHash<QString, PageFailure> failures_;
    QSet<QString> queued_;
    mutable QMutex mutex_;
    QVector<Request> pending_;  // newest last
    std::atomic<quint64> generation_{0};
    QThread thread_;
    Worker* worker_ = nullptr;
};
