/*
 * Sizes and paints the items of a list view by the kind of row that HeaderRole reports: pages get
 * the standard item painting, titles become bold text above a line.
 */
#include "app/ThumbnailDelegate.h"

#include "app/PageRenderer.h"
#include "app/PageThumbnailModel.h"

#include <QApplication>
#include <QListView>
#include <QPainter>

ThumbnailDelegate::ThumbnailDelegate(QListView* view)
    : QStyledItemDelegate(view)
    , view_(view)
{}

QSize ThumbnailDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int line = option.fontMetrics.height();
    if (index.data(PageThumbnailModel::HeaderRole).toBool()) {
        // As wide as the view: the heading fills a line of the flow alone.
        const int width = view_->viewport()->width() - 2 * view_->spacing() - 4;
        // A viewport 600 wide with spacing 6 gives 584; a very narrow one still gets the
        // thumbnail's width.
        return {std::max(PageRenderer::ThumbnailSide, width), line * 2 + 8};
    }
    return {PageRenderer::ThumbnailSide + 16, PageRenderer::ThumbnailSide + line + 14};
}

void ThumbnailDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.data(PageThumbnailModel::HeaderRole).toBool()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem heading = option;
    // Fills the option from the model, so the changes below must come after it.
    initStyleOption(&heading, index);
    heading.features &= ~QStyleOptionViewItem::HasDecoration;
    heading.decorationPosition = QStyleOptionViewItem::Left;
    heading.displayAlignment = Qt::AlignLeft | Qt::AlignBottom;
    heading.font.setBold(true);
    heading.rect = option.rect.adjusted(4, 0, -4, -4);
    QStyle* style = view_->style() ? view_->style() : QApplication::style();
    // Drawn through the style directly, because the base paint() would fill the option again and
    // lose these changes.
    style->drawControl(QStyle::CE_ItemViewItem, &heading, painter, view_);
    // The painter is shared with the other items, so its pen is put back afterwards.
    painter->save();
    painter->setPen(option.palette.color(QPalette::Mid));
    painter->drawLine(option.rect.left() + 4, option.rect.bottom() - 1, option.rect.right() - 4, option.rect.bottom() - 1);
    painter->restore();
}
