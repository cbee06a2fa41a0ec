#include "app/FileGrid.h"

#include "shell/FileList.h"
#include "shell/ShellModel.h"

#include <QHeaderView>

namespace FileGrid {

namespace {

constexpr int ColumnWidths[TFileList::Columns] = {51, 399, 332, 73, 78};

void setCell(QTableWidget* grid, int tableRow, int column, const QString& text)
{
    QTableWidgetItem* item = grid->item(tableRow, column);
    if (!item) {
        if (text.isEmpty())
            return;
        item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        grid->setItem(tableRow, column, item);
    }
    if (item->text() != text)
        item->setText(text);
}

// A row without a file takes no highlight from the mouse or the keys: a click there
// leaves the highlight where the list put it (on the last file), so the highlighted
// row is always the row Remove and the arrows act on.
class FileRowsGrid : public QTableWidget {
public:
    using QTableWidget::QTableWidget;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event) const override
    {
        if (index.isValid() && !holdsFile(index.row()))
            return QItemSelectionModel::NoUpdate;
        return QTableWidget::selectionCommand(index, event);
    }

private:
    bool holdsFile(int tableRow) const
    {
        const QTableWidgetItem* number = item(tableRow, 0);  // column 0 shows the number of a listed file
        return number && !number->text().isEmpty();
    }
};

}  // namespace

QTableWidget* create(QWidget* parent, const QString& objectName, int fileRows, Highlight highlight)
{
    auto* grid = highlight == Highlight::FileRowsOnly ? new FileRowsGrid(fileRows, TFileList::Columns, parent)
                                                      : new QTableWidget(fileRows, TFileList::Columns, parent);
    // With a thousand rows, Tab between cells would hold a keyboard user in the grid.
    grid->setTabKeyNavigation(false);
    grid->setObjectName(objectName);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    grid->setWordWrap(false);
    grid->setTextElideMode(Qt::ElideMiddle);  // long folder names keep their start and end
    grid->setCornerButtonEnabled(false);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(RowHeight);
    grid->verticalHeader()->setMinimumSectionSize(RowHeight);
    QHeaderView* header = grid->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setStretchLastSection(false);
    header->setHighlightSections(false);
    header->setSectionsClickable(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setFixedHeight(RowHeight);
    // The column widths are fixed: a translated header longer than its column ends in "...".
    header->setTextElideMode(Qt::ElideRight);
    for (int column = 0; column < TFileList::Columns; ++column)
        grid->setColumnWidth(column, ColumnWidths[column]);
    grid->setHorizontalHeaderLabels({QStringLiteral("#"), QString(), QString(), QString(), QString()});
    return grid;
}

void show(QTableWidget* grid, const TFileList& list)
{
    const int rows = qMin(grid->rowCount(), TFileList::Capacity);
    for (int row = 1; row <= rows; ++row) {
        const int tableRow = row - 1;
        setCell(grid, tableRow, 0, list.holdsFile(row) ? QString::number(row) : QString());
        setCell(grid, tableRow, 1, list.cell(1, row));
        setCell(grid, tableRow, 2, list.cell(2, row));
        setCell(grid, tableRow, 3, list.cell(3, row));
        setCell(grid, tableRow, 4, ShellModel::maskPassword(list.cell(4, row)));
    }
}

QString cellText(const QTableWidget* grid, int column, int row)
{
    const QTableWidgetItem* item = grid->item(row - 1, column);
    return item ? item->text() : QString();
}

}  // namespace FileGrid
