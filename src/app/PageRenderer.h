#pragma once

// Thumbnails of PDF pages, drawn by a program of its own (folioweave-page-renderer,
// renderer/RenderProtocol.h) so a page that crashes Qt PDF or never ends cannot
// take the window down: the page shows why it is missing, the program is started
// again for the next pages, and a file that stopped it twice is not tried again.
// The newest request is drawn first: a view asks for the items it shows, so what
// is on screen comes before what was scrolled past. Drawn pictures are kept in a
// cache bounded by its size in bytes.

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QVector>

#include <optional>

class QProcess;

// A listed file and the password it was listed with (empty when it needs none).
struct PageSource {
    QString path;
    QString password;
    // The file's size and time of change when it was shown: a file replaced since
    // is drawn anew, not taken from the cache.
    QString stamp;
    static PageSource of(const QString& path, const QString& password);
};

// Why a page is not shown. The first five are the drawing program's answers; the
// others say what became of the program itself.
enum class PageFailure {
    None,
    FileMissing,
    Damaged,
    Password,
    NotDrawn,
    RendererStopped,  // the program ended (crashed, was killed) while drawing it
    RendererHung,     // the program did not answer in time and was stopped
    RendererGaveUp,   // the file stopped the program FaultsPerFile times already
    RendererMissing,  // the program could not be started
};

class PageRenderer : public QObject {
    Q_OBJECT
public:
    // 64 MB of pictures: about 1500 thumbnails of 160 x 226 pixels.
    static constexpr qint64 CacheBytes = 64LL * 1024 * 1024;
    // The longer side of a thumbnail, in pixels.
    static constexpr int ThumbnailSide = 160;
    // A file that stopped the drawing program this many times gets no more tries.
    static constexpr int FaultsPerFile = 2;
    // How long one page may take before the program is taken for hung.
    static constexpr int DefaultTimeoutMs = 20000;

    explicit PageRenderer(QObject* parent = nullptr);
    ~PageRenderer() override;

    // The picture of page `page` (from 1) when drawn; otherwise a null image and
    // the page is queued, or `failure` says why it cannot be drawn.
    QImage page(const PageSource& source, int page, PageFailure* failure = nullptr);
    // Forgets every page not drawn yet (the file or the rule changed).
    void cancelPending();
    // Pages waiting, besides the one the program draws now.
    int pendingCount() const;

    // The drawing program now running (0 when none), and the page it draws.
    qint64 processId() const;
    bool drawing() const { return inFlight_.has_value(); }
    void setTimeout(int milliseconds) { timer_.setInterval(milliseconds); }

Q_SIGNALS:
    // Page `page` of `path` is drawn, or failed: page() now answers for it.
    void pageReady(const QString& path, int page);

private:
    struct Request {
        PageSource source;
        int page = 0;
        quint64 generation = 0;
        quint64 id = 0;
    };
    static QString keyOf(const PageSource& source, int page);
    static QString fileOf(const PageSource& source);
    void finished(const Request& request, const QImage& image, PageFailure failure);
    void drawNext();
    bool ensureProcess();
    void readAnswers();
    bool takeAnswer(const QByteArray& payload);
    void processEnded();
    void timedOut();
    void fault(PageFailure reason);
    void dropProcess();

    QCache<QString, QImage> images_;
    QHash<QString, PageFailure> failures_;
    QSet<QString> queued_;
    QVector<Request> pending_;    // newest last
    QHash<QString, int> faults_;  // "<stamp>|<path>" -> times the program stopped on it
    quint64 generation_ = 0;
    quint64 nextId_ = 0;
    QProcess* process_ = nullptr;
    QByteArray received_;
    std::optional<Request> inFlight_;
    QTimer timer_;
    bool missing_ = false;
};
