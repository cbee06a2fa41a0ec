/*
 * Turns planned pages, with or without group title rows, into a flat list whose pictures are
 * fetched from the renderer when a view asks for them. setPages() and setGroups() rebuild the rows
 * and a lookup from page number and path to rows. data() asks the renderer for a page, which
 * queues it when it is not drawn yet, and pageReady() uses the lookup to tell views which rows to
 * read again.
 */
#include "app/PageThumbnailModel.h"

#include "localisation/OwnTexts.h"

#include <QPainter>

PageThumbnailModel::PageThumbnailModel(PageRenderer& renderer, Translate translate, QObject* parent)
    : QAbstractListModel(parent)
    , renderer_(renderer)
    , translate_(std::move(translate))
{
    // The renderer is held by reference, so it must outlive the model.
    connect(&renderer_, &PageRenderer::pageReady, this, &PageThumbnailModel::pageReady);
}

// Must run between beginResetModel() and endResetModel(), as both callers do, because it empties
// rows that views may still point to.
void PageThumbnailModel::reset(const QVector<PageSource>& sources, const QStringList& prefixes)
{
    // Requests still waiting belong to the old list and would delay the pages of the new one.
    renderer_.cancelPending();
    sources_ = sources;
    prefixes_ = prefixes;
    rows_.clear();
    titles_.clear();
    headerRows_.clear();
    rowsOfPage_.clear();
}

void PageThumbnailModel::setPages(const QVector<PageSource>& sources, const QVector<PlannedPage>& pages,
                                  const QStringList& prefixes)
{
    beginResetModel();
    reset(sources, prefixes);
    rows_.reserve(pages.size());
    for (const PlannedPage& page : pages)
        rows_.append({-1, false, page});
    // Page 3 of a source at "/b.pdf" gets the key "3|/b.pdf". The same page may be listed more
    // than once, so one key can lead to several rows. A slot without a source gives an empty path.
    for (int row = 0; row < rows_.size(); ++row)
        rowsOfPage_.insert(QString::number(rows_[row].page.page) + QLatin1Char('|') + sources_.value(rows_[row].page.slot).path,
                           row);
    endResetModel();
}

void PageThumbnailModel::setGroups(const QVector<PageSource>& sources, const QVector<PageGroup>& groups,
                                   const QStringList& prefixes)
{
    beginResetModel();
    reset(sources, prefixes);
    for (int group = 0; group < groups.size(); ++group) {
        titles_ << groups[group].title;
        // The size before the append is the row the title is about to take: groups of 2 and 3
        // pages have their titles at rows 0 and 3.
        headerRows_ << static_cast<int>(rows_.size());
        rows_.append({group, true, {}});
        for (const PlannedPage& page : groups[group].pages)
            rows_.append({group, false, page});
    }
    // Title rows stay out of the lookup, since the page they carry is only a default value.
    for (int row = 0; row < rows_.size(); ++row)
        if (!rows_[row].header)
            rowsOfPage_.insert(
                QString::number(rows_[row].page.page) + QLatin1Char('|') + sources_.value(rows_[row].page.slot).path, row);
    endResetModel();
}

int PageThumbnailModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: an item has no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant PageThumbnailModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const Row& row = rows_[index.row()];
    if (role == HeaderRole)
        return row.header;
    if (role == GroupRole)
        return row.group;
    // Title rows are answered completely here, so they never reach the renderer. They count as
    // finished because nothing is drawn for them.
    if (row.header) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
        case Qt::ToolTipRole: return titles_.value(row.group);
        case FinishedRole: return true;
        case FailureRole: return static_cast<int>(PageFailure::None);
        default: return {};
        }
    }
    const PlannedPage& page = row.page;
    // With prefixes "A" and "B", page 3 of slot 0 reads "A 3"; with one prefix or none it reads
    // "3".
    const QString number = prefixes_.size() > 1 ? prefixes_.value(page.slot) + QLatin1Char(' ') + QString::number(page.page)
                                                : QString::number(page.page);
    switch (role) {
    case Qt::DisplayRole: return number;
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole: {
        const QString caption = OwnTexts::text(translate_, OwnTexts::TextPageNumber).arg(number);
        PageFailure failure = PageFailure::None;
        // Only the tooltip asks the renderer for a reason; reading the accessible text queues no
        // page.
        if (role == Qt::ToolTipRole)
            renderer_.page(sources_.value(page.slot), page.page, &failure);
        return failure == PageFailure::None ? caption
                                            : caption + QStringLiteral(": ") + OwnTexts::text(translate_, failureKey(failure));
    }
    case Qt::DecorationRole: {
        PageFailure failure = PageFailure::None;
        const QImage image = renderer_.page(sources_.value(page.slot), page.page, &failure);
        // A null image without a failure means the page is still waiting, which gives the blank
        // sheet.
        if (!image.isNull())
            return image;
        return placeholder(failure == PageFailure::None ? QString() : OwnTexts::text(translate_, failureKey(failure)));
    }
    case FinishedRole: {
        PageFailure failure = PageFailure::None;
        // Asking whether a page is finished also queues it, so reading this role over all rows
        // requests every page.
        const bool drawn = !renderer_.page(sources_.value(page.slot), page.page, &failure).isNull();
        return drawn || failure != PageFailure::None;
    }
    case FailureRole: {
        PageFailure failure = PageFailure::None;
        renderer_.page(sources_.value(page.slot), page.page, &failure);
        return static_cast<int>(failure);
    }
    default: return {};
    }
}

// Callers test for None first, so the default stands for NotDrawn.
QString PageThumbnailModel::failureKey(PageFailure failure)
{
    switch (failure) {
    case PageFailure::FileMissing: return OwnTexts::MsgPageFileMissing;
    case PageFailure::Damaged: return OwnTexts::MsgPageDamaged;
    case PageFailure::Password: return OwnTexts::MsgPagePassword;
    case PageFailure::RendererStopped: return OwnTexts::MsgPageRendererStopped;
    case PageFailure::RendererHung: return OwnTexts::MsgPageRendererHung;
    case PageFailure::RendererGaveUp: return OwnTexts::MsgPageRendererGaveUp;
    case PageFailure::RendererMissing: return OwnTexts::MsgPageRendererMissing;
    default: return OwnTexts::MsgPageNotDrawn;
    }
}

QImage PageThumbnailModel::placeholder(const QString& text) const
{
    // A blank sheet while the page is drawn; the reason written on it when it cannot be.
    constexpr int Side = PageRenderer::ThumbnailSide;
    // Multiplied before dividing, as 707 / 1000 alone is 0 in integers: 160 * 707 / 1000 gives a
    // sheet 113 wide and 160 high.
    QImage image(Side * 707 / 1000, Side, QImage::Format_ARGB32_Premultiplied);
    image.fill(text.isEmpty() ? QColor(245, 245, 245) : QColor(255, 235, 235));
    QPainter painter(&image);
    painter.setPen(QColor(160, 160, 160));
    // A one-pixel outline reaches one pixel past the rectangle's width and height, so the right
    // and bottom edges would otherwise fall outside the image.
    painter.drawRect(image.rect().adjusted(0, 0, -1, -1));
    if (!text.isEmpty()) {
        const QRect room = image.rect().adjusted(5, 5, -5, -5);
        const int flags = Qt::AlignCenter | Qt::TextWordWrap;
        // The longer reasons in a smaller letter, so the whole sentence fits the sheet.
        QFont font = painter.font();
        // The point size is -1 for a font set in pixels, so the search then starts at 9. If no
        // size fits, the last one tried stays.
        for (qreal size = font.pointSizeF() > 0 ? font.pointSizeF() : 9; size >= 5; size -= 0.5) {
            font.setPointSizeF(size);
            painter.setFont(font);
            if (room.contains(painter.boundingRect(room, flags, text)))
                break;
        }
        painter.setPen(Qt::black);
        painter.drawText(room, flags, text);
    }
    return image;
}

void PageThumbnailModel::pageReady(const QString& path, int page)
{
    const QString key = QString::number(page) + QLatin1Char('|') + path;
    // Equal keys lie next to each other in the hash, so the walk ends at the first different one.
    // A page that is no longer listed finds no row and signals nothing.
    for (auto it = rowsOfPage_.constFind(key); it != rowsOfPage_.constEnd() && it.key() == key; ++it) {
        const QModelIndex changed = index(it.value());
        Q_EMIT dataChanged(changed, changed, {Qt::DecorationRole, Qt::ToolTipRole, FailureRole});
    }
}
