/*
 * Draws page thumbnails in a separate program, one request at a time, and caches them. page()
 * returns a cached picture or queues the page and returns an empty image; pageReady then says that
 * a picture or a failure can be fetched by asking again. drawNext sends a request, takeAnswer
 * matches the reply by its id, and finished stores the outcome. A crash, a hang or a senseless
 * reply ends in fault, which kills the program and lets drawNext start another.
 */
#include "app/PageRenderer.h"

#include "base/ProgramFolders.h"
#include "renderer/RenderProtocol.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <cstring>

namespace {

QString rendererProgram()
{
    for (const QString& folder : programPartFolders()) {
        const QFileInfo program(QDir(folder).filePath(QStringLiteral(FOLIOWEAVE_PAGE_RENDERER_FILE)));
        if (program.isFile() && program.isExecutable())
            return program.filePath();
    }
    return {};
}

}  // namespace

PageRenderer::PageRenderer(QObject* parent)
    : QObject(parent)
    , images_(CacheBytes)
{
    timer_.setSingleShot(true);
    timer_.setInterval(DefaultTimeoutMs);
    connect(&timer_, &QTimer::timeout, this, &PageRenderer::timedOut);
}

PageRenderer::~PageRenderer()
{
    dropProcess();
}

// The stamp joins size and time of change, as in "1024@1700000000000". A file saved anew gets
// other keys, so its old pictures are no longer found.
PageSource PageSource::of(const QString& path, const QString& password)
{
    const QFileInfo file(path);
    return {path, password,
            QString::number(file.size()) + QLatin1Char('@') + QString::number(file.lastModified().toMSecsSinceEpoch())};
}

// The path comes last, so a '|' inside it cannot be confused with the parts before it.
QString PageRenderer::keyOf(const PageSource& source, int page)
{
    return QString::number(page) + QLatin1Char('|') + fileOf(source);
}

QString PageRenderer::fileOf(const PageSource& source)
{
    return source.stamp + QLatin1Char('|') + source.path;
}

// An empty image with PageFailure::None means the page is still to come. A recorded failure is
// returned again without a new try until cancelPending clears it.
QImage PageRenderer::page(const PageSource& source, int page, PageFailure* failure)
{
    const QString key = keyOf(source, page);
    if (const QImage* image = images_.object(key)) {
        if (failure)
            *failure = PageFailure::None;
        return *image;
    }
    if (!failures_.contains(key) && !queued_.contains(key)) {
        if (faults_.value(fileOf(source)) >= FaultsPerFile)
            failures_.insert(key, PageFailure::RendererGaveUp);
        else if (missing_)
            failures_.insert(key, PageFailure::RendererMissing);
    }
    if (failure)
        *failure = failures_.value(key, PageFailure::None);
    if (failures_.contains(key) || queued_.contains(key))
        return {};
    // Entered before drawNext, because finished ignores a key that is not queued. Without a
    // renderer program drawNext can finish the page, and emit pageReady, before this call returns.
    queued_.insert(key);
    pending_.append({source, page, generation_, 0});
    drawNext();
    return {};
}

// Pictures and fault counts stay, so an unchanged file that has used up its faults is still
// refused. The missing program is looked for again.
void PageRenderer::cancelPending()
{
    // The page being drawn finishes, but its answer is dropped: the file may have changed.
    ++generation_;
    pending_.clear();
    queued_.clear();
    failures_.clear();  // a file put right since is tried again
    missing_ = false;
}

int PageRenderer::pendingCount() const
{
    return static_cast<int>(pending_.size());
}

qint64 PageRenderer::processId() const
{
    return process_ ? process_->processId() : 0;
}

void PageRenderer::finished(const Request& request, const QImage& image, PageFailure failure)
{
    if (request.generation != generation_)
        return;  // cancelled meanwhile
    const QString key = keyOf(request.source, request.page);
    if (!queued_.remove(key))
        return;
    // The result is stored before pageReady goes out, since a receiver may call page() at once.
    // The cache cost is the picture's size in bytes.
    if (failure != PageFailure::None)
        failures_.insert(key, failure);
    else
        images_.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes()));
    Q_EMIT pageReady(request.source.path, request.page);
}

// The newest request goes first: with pages 1, 2 and 3 asked in turn, 1 is sent at once, then 3,
// then 2. The loop goes round again only for requests that fail without being sent.
void PageRenderer::drawNext()
{
    while (!inFlight_ && !pending_.isEmpty()) {
        Request request = pending_.takeLast();
        if (faults_.value(fileOf(request.source)) >= FaultsPerFile) {
            finished(request, {}, PageFailure::RendererGaveUp);
            continue;
        }
        if (!ensureProcess()) {
            finished(request, {}, PageFailure::RendererMissing);
            continue;
        }
        request.id = ++nextId_;
        QByteArray payload;
        QDataStream out(&payload, QIODevice::WriteOnly);
        RenderProtocol::prepare(out);
        out << request.id << request.generation << request.source.path << request.source.password << qint32(request.page)
            << qint32(ThumbnailSide);
        inFlight_ = request;
        process_->write(RenderProtocol::frame(payload));
        timer_.start();
    }
}

// True means a process object exists, not that the program runs; a failed start is reported later
// through errorOccurred.
bool PageRenderer::ensureProcess()
{
    if (process_)
        return true;
    if (missing_)
        return false;
    const QString program = rendererProgram();
    if (program.isEmpty()) {
        missing_ = true;
        return false;
    }
    process_ = new QProcess(this);
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(process_, &QProcess::readyReadStandardOutput, this, &PageRenderer::readAnswers);
    connect(process_, &QProcess::finished, this, &PageRenderer::processEnded);
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;  // the end of a started program comes through finished
        // Set before fault, so the waiting pages fail as missing instead of each trying another
        // start.
        missing_ = true;
        fault(PageFailure::RendererMissing);
    });
    process_->start(program, {}, QIODevice::ReadWrite | QIODevice::Unbuffered);
    return true;
}

// Output may arrive in pieces or several frames at once, so the rest stays in received_ until a
// frame is whole.
void PageRenderer::readAnswers()
{
    if (!process_)
        return;
    received_ += process_->readAllStandardOutput();
    for (;;) {
        QByteArray payload;
        const RenderProtocol::Take take = RenderProtocol::takeFrame(received_, payload);
        if (take == RenderProtocol::Take::NeedMore)
            return;
        if (take == RenderProtocol::Take::TooLong || !takeAnswer(payload)) {
            fault(PageFailure::RendererStopped);  // an answer that makes no sense: the program is not well
            return;
        }
    }
}

bool PageRenderer::takeAnswer(const QByteArray& payload)
{
    QDataStream in(payload);
    RenderProtocol::prepare(in);
    quint64 id = 0;
    qint32 status = 0, width = 0, height = 0;
    QByteArray pixels;
    in >> id >> status >> pixels >> width >> height;
    // The status range is checked here because the number is later cast to PageFailure.
    if (in.status() != QDataStream::Ok || !inFlight_ || id != inFlight_->id || status < RenderProtocol::Drawn
        || status > RenderProtocol::NotDrawn)
        return false;
    QImage image;
    if (status == RenderProtocol::Drawn) {
        // The sides are limited before they are multiplied, and the pixels must fit exactly: 200
        // by 100 needs 80000 bytes.
        if (width < 1 || height < 1 || width > RenderProtocol::MaxSide || height > RenderProtocol::MaxSide
            || pixels.size() != qsizetype(width) * height * 4)
            return false;
        image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < height; ++y)
            std::memcpy(image.scanLine(y), pixels.constData() + qsizetype(y) * width * 4, size_t(width) * 4);
    }
    // The request is taken out and the timer stopped before finished, because a receiver of
    // pageReady may ask for a page and so send the next request, whose timer must keep running.
    const Request request = *inFlight_;
    inFlight_.reset();
    timer_.stop();
    finished(request, image, static_cast<PageFailure>(status));
    drawNext();
    return true;
}

void PageRenderer::processEnded()
{
    readAnswers();  // what it wrote before it ended still counts
    // Tested again, since readAnswers may have dropped the process over a bad answer.
    if (process_)
        fault(PageFailure::RendererStopped);
}

void PageRenderer::timedOut()
{
    fault(PageFailure::RendererHung);
}

void PageRenderer::fault(PageFailure reason)
{
    // The program is done for: the page it drew fails with the reason, the file
    // it drew is charged with it, and the next pages go to a new program.
    dropProcess();
    // The file is charged before finished, so a page() call made from pageReady sees the new
    // count. A missing program is not the file's doing and is not charged.
    if (std::optional<Request> request = std::exchange(inFlight_, std::nullopt)) {
        if (reason != PageFailure::RendererMissing)
            ++faults_[fileOf(request->source)];
        finished(*request, {}, reason);
    }
    // Queued, so the next program starts after the signal handler that led here has returned.
    QMetaObject::invokeMethod(this, &PageRenderer::drawNext, Qt::QueuedConnection);
}

void PageRenderer::dropProcess()
{
    timer_.stop();
    received_.clear();
    if (!process_)
        return;
    // Disconnected before the kill, so this end is not reported as another fault. The wait blocks
    // for up to five seconds, and deleteLater is used because the call may come from the process's
    // own signal.
    QProcess* process = std::exchange(process_, nullptr);
    process->disconnect(this);
    process->kill();
    process->waitForFinished(5000);
    process->deleteLater();
}
