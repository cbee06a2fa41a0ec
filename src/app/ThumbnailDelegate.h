#pragma once

// Draws the preview's items: a page as its thumbnail over its number, a group's
// title row as a heading across the whole width, so the pages after it begin a
// line of their own. Sizes come from the kind of row alone: laying the items out
// asks for no picture, only painting does (so only what is shown is drawn).

#include <QStyledItemDelegate>

class QListView;

class ThumbnailDelegate : public QStyledItemDelegate {
public:
    explicit ThumbnailDelegate(QListView* view);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QListView* view_;
};
