#pragma once

#include <QStringList>
#include <QTableWidget>

class TFileList;

// The grid that shows one file list: five read-only columns (51, 399, 332, 73 and
// 78 pixels), rows 24 pixels high, the header row as the horizontal header.
// Grid row r (from 1, under the header) is table row r - 1 of the widget.
namespace FileGrid {

inline constexpr int RowHeight = 24;

// A grid with `fileRows` rows under its header.
QTableWidget* create(QWidget* parent, const QString& objectName, int fileRows);

// Grid rows 1..rowCount show table rows 1..rowCount: column 0 the row number when
// the row holds a file, columns 1-3 the texts, column 4 the masked password.
void show(QTableWidget* grid, const TFileList& list);

// The text of a cell of grid row `row` (from 1).
QString cellText(const QTableWidget* grid, int column, int row);

}  // namespace FileGrid
