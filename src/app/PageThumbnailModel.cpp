#include "app/PageThumbnailModel.h"

#include "localisation/OwnTexts.h"

#include <QPainter>

PageThumbnailModel::PageThumbnailModel(PageRenderer& renderer, Translate translate, QObject* parent)
    : QAbstractListModel(parent), renderer_(renderer), translate_(std::move(translate))
{
    connect(&renderer_, &PageRenderer::pageReady, this, &PageThumbnailModel::pageReady);
}

void PageThumbnailModel::setPages(const QVector<PageSource>& sources, const QVector<PlannedPage>& pages,
                                  const QStringList& prefixes)
{
    beginResetModel();
    renderer_.cancelPending();
    sources_ = sources;
    pages_ = pages;
    prefixes_ = prefixes;
    rowsOfPage_.clear();
    for (int row = 0; row < pages_.size(); ++row) {
        const PlannedPage& page = pages_[row];
        rowsOfPage_.insert(QString::number(page.page) + QLatin1Char('|') + sources_.value(page.slot).path, row);
    }
    endResetModel();
}

int PageThumbnailModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(pages_.size());
}

QVariant PageThumbnailModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= pages_.size())
        return {};
    const PlannedPage& page = pages_[index.row()];
    const QString number = prefixes_.size() > 1 ? prefixes_.value(page.slot) + QLatin1Char(' ') + QString::number(page.page)
                                                : QString::number(page.page);
    switch (role) {
    case Qt::DisplayRole:
        return number;
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole: {
        const QString caption = OwnTexts::text(translate_, OwnTexts::TextPageNumber).arg(number);
        PageFailure failure = PageFailure::None;
        if (role == Qt::ToolTipRole)
            renderer_.page(sources_.value(page.slot), page.page, &failure);
        return failure == PageFailure::None ? caption : caption + QStringLiteral(": ") + OwnTexts::text(translate_, failureKey(failure));
    }
    case Qt::DecorationRole: {
        PageFailure failure = PageFailure::None;
        const QImage image = renderer_.page(sources_.value(page.slot), page.page, &failure);
        if (!image.isNull())
            return image;
        return placeholder(failure == PageFailure::None ? QString() : OwnTexts::text(translate_, failureKey(failure)));
    }
    case FinishedRole: {
        PageFailure failure = PageFailure::None;
        const bool drawn = !renderer_.page(sources_.value(page.slot), page.page, &failure).isNull();
        return drawn || failure != PageFailure::None;
    }
    case FailureRole: {
        PageFailure failure = PageFailure::None;
        renderer_.page(sources_.value(page.slot), page.page, &failure);
        return static_cast<int>(failure);
    }
    default:
        return {};
    }
}

QString PageThumbnailModel::failureKey(PageFailure failure)
{
    switch (failure) {
    case PageFailure::FileMissing:
        return OwnTexts::MsgPageFileMissing;
    case PageFailure::Damaged:
        return OwnTexts::MsgPageDamaged;
    case PageFailure::Password:
        return OwnTexts::MsgPagePassword;
    default:
        return OwnTexts::MsgPageNotDrawn;
    }
}

QImage PageThumbnailModel::placeholder(const QString& text) const
{
    // A blank sheet while the page is drawn; the reason written on it when it cannot be.
    constexpr int Side = PageRenderer::ThumbnailSide;
    QImage image(Side * 707 / 1000, Side, QImage::Format_ARGB32_Premultiplied);
    image.fill(text.isEmpty() ? QColor(245, 245, 245) : QColor(255, 235, 235));
    QPainter painter(&image);
    painter.setPen(QColor(160, 160, 160));
    painter.drawRect(image.rect().adjusted(0, 0, -1, -1));
    if (!text.isEmpty()) {
        painter.setPen(Qt::black);
        painter.drawText(image.rect().adjusted(6, 6, -6, -6), Qt::AlignCenter | Qt::TextWordWrap, text);
    }
    return image;
}

void PageThumbnailModel::pageReady(const QString& path, int page)
{
    for (auto it = rowsOfPage_.constFind(QString::number(page) + QLatin1Char('|') + path);
         it != rowsOfPage_.constEnd() && it.key() == QString::number(page) + QLatin1Char('|') + path; ++it) {
        const QModelIndex changed = index(it.value());
        Q_EMIT dataChanged(changed, changed, {Qt::DecorationRole, Qt::ToolTipRole, FailureRole});
    }
}
