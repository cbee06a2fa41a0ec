#include "app/WindowFit.h"

#include "app/PageControl.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QHeaderView>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace WindowFit {

namespace {

int scaled(int value, double scale)
{
    return static_cast<int>(std::lround(value * scale));
}

QRect scaled(const QRect& rect, double scale)
{
    // Edges are scaled, not sizes, so neighbours that touch keep touching.
    const int left = scaled(rect.left(), scale), top = scaled(rect.top(), scale);
    const int right = scaled(rect.left() + rect.width(), scale), bottom = scaled(rect.top() + rect.height(), scale);
    return QRect(left, top, right - left, bottom - top);
}

void scaleFont(QWidget& widget, double scale)
{
    if (!widget.testAttribute(Qt::WA_SetFont))
        return;  // inherits the scaled font of its parent
    QFont font = widget.font();
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * scale);
    else if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, scaled(font.pixelSize(), scale)));
    widget.setFont(font);
}

void scaleGrid(QTableWidget& grid, double scale)
{
    for (int column = 0; column < grid.columnCount(); ++column)
        grid.setColumnWidth(column, scaled(grid.columnWidth(column), scale));
    QHeaderView* rows = grid.verticalHeader();
    const int rowHeight = scaled(rows->defaultSectionSize(), scale);
    rows->setMinimumSectionSize(std::min(rows->minimumSectionSize(), rowHeight));
    rows->setDefaultSectionSize(rowHeight);
    rows->setMinimumSectionSize(rowHeight);
    grid.horizontalHeader()->setFixedHeight(scaled(grid.horizontalHeader()->height(), scale));
}

// The controls placed by hand: children of the window, of its pages and of group
// boxes. The insides of Qt's own controls (a grid's viewport, a tab bar) are laid
// out by those controls.
void scaleChildren(QWidget& parent, double scale)
{
    for (QObject* object : parent.children()) {
        auto* widget = qobject_cast<QWidget*>(object);
        if (!widget || widget->isWindow())
            continue;
        scaleFont(*widget, scale);
        widget->setGeometry(scaled(widget->geometry(), scale));
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            const QSize icon = button->iconSize();
            button->setIconSize(QSize(scaled(icon.width(), scale), scaled(icon.height(), scale)));
        }
        if (auto* grid = qobject_cast<QTableWidget*>(widget))
            scaleGrid(*grid, scale);
        if (auto* pages = dynamic_cast<PageControl*>(widget)) {
            pages->scaleTabs(scale);
            for (int index = 0; index < pages->count(); ++index)
                scaleChildren(*pages->widget(index), scale);
        }
        if (qobject_cast<QGroupBox*>(widget))
            scaleChildren(*widget, scale);
    }
}

}  // namespace

Fit fit(QSize client, QMargins frame, QRect available)
{
    Fit result;
    const int roomWidth = available.width() - frame.left() - frame.right();
    const int roomHeight = available.height() - frame.top() - frame.bottom();
    if (client.isEmpty() || roomWidth <= 0 || roomHeight <= 0) {
        result.client = QRect(available.topLeft() + QPoint(frame.left(), frame.top()), client);
        return result;
    }
    const double fitting = std::min({1.0, double(roomWidth) / client.width(), double(roomHeight) / client.height()});
    result.scale = std::max(MinimumScale, fitting);
    const QSize size(std::min(scaled(client.width(), result.scale), client.width()),
                     std::min(scaled(client.height(), result.scale), client.height()));
    // Centred in the room; never left of or above it, where the title bar could not be reached.
    const int x = available.left() + frame.left() + std::max(0, (roomWidth - size.width()) / 2);
    const int y = available.top() + frame.top() + std::max(0, (roomHeight - size.height()) / 2);
    result.client = QRect(QPoint(x, y), size);
    return result;
}

QMargins expectedFrame(const QWidget& window)
{
    // Before the first showing no frame is known: a title bar and thin borders.
    const QStyle* style = window.style();
    const int title = std::max(30, style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window) + 8);
    return QMargins(2, title, 2, 2);
}

void scaleControls(QWidget& root, double scale)
{
    if (scale == 1.0)
        return;
    scaleChildren(root, scale);
}

}  // namespace WindowFit
