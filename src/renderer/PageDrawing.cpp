/*
 * Draws PDF pages through a small cache of open documents. draw() gets the document from open(),
 * passes on its status when it failed to load, and otherwise scales, renders and outlines the
 * page. open() first drops documents of other generations, then looks for the same path and
 * password, and loads the file only when there is no match. Failed loads are cached like good
 * ones, so a damaged file is not loaded again while its entry lasts.
 */
#include "renderer/PageDrawing.h"

#include <QFileInfo>
#include <QPainter>
#include <QPdfDocument>

#include <algorithm>

struct PageDrawing::OpenDocument {
    QString path;
    QString password;
    quint64 generation = 0;
    QPdfDocument document;
    RenderProtocol::Status status = RenderProtocol::Drawn;
};

PageDrawing::PageDrawing() = default;
PageDrawing::~PageDrawing() = default;

PageDrawing::OpenDocument& PageDrawing::open(const QString& path, const QString& password, quint64 generation)
{
    // A file is opened again in a newer generation: it may have changed since.
    std::erase_if(documents_, [generation](const auto& open) { return open->generation != generation; });
    for (auto& open : documents_)
        if (open->path == path && open->password == password)
            return *open;
    auto opened = std::make_unique<OpenDocument>();
    opened->path = path;
    opened->password = password;
    opened->generation = generation;
    if (!QFileInfo(path).isFile()) {
        opened->status = RenderProtocol::FileMissing;
    } else {
        opened->document.setPassword(password);
        switch (opened->document.load(path)) {
        case QPdfDocument::Error::None: break;
        case QPdfDocument::Error::FileNotFound: opened->status = RenderProtocol::FileMissing; break;
        case QPdfDocument::Error::IncorrectPassword: opened->status = RenderProtocol::Password; break;
        default: opened->status = RenderProtocol::Damaged; break;
        }
    }
    // The document opened longest ago goes first, however recently it was used; a reference from
    // an earlier call may end here.
    if (documents_.size() >= 4)
        documents_.erase(documents_.begin());
    documents_.push_back(std::move(opened));
    return *documents_.back();
}

QImage PageDrawing::draw(const QString& path, const QString& password, quint64 generation, int page, int side,
                         RenderProtocol::Status& status)
{
    OpenDocument& open = this->open(path, password, generation);
    status = open.status;
    if (status != RenderProtocol::Drawn)
        return {};
    const int index = page - 1;
    const QSizeF points = open.document.pagePointSize(index);
    if (index < 0 || index >= open.document.pageCount() || points.isEmpty()) {
        status = RenderProtocol::NotDrawn;
        return {};
    }
    const qreal scale = side / std::max(points.width(), points.height());
    // An A4 page of 595 x 842 points with side 200 becomes 141 x 200; the lower bound keeps a very
    // narrow page one pixel wide.
    const QSize size(std::clamp(qRound(points.width() * scale), 1, side), std::clamp(qRound(points.height() * scale), 1, side));
    QImage image = open.document.render(index, size);
    if (image.isNull()) {
        status = RenderProtocol::NotDrawn;
        return {};
    }
    // Four bytes a pixel leave no padding between lines, as the answer's format requires.
    image = std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setPen(QColor(150, 150, 150));
    // A one-pixel outline reaches one pixel beyond its rectangle's width and height, hence the -1.
    painter.drawRect(image.rect().adjusted(0, 0, -1, -1));
    painter.end();
    status = RenderProtocol::Drawn;
    return image;
}
