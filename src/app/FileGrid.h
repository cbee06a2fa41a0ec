#pragma once

#include <QStringList>
#include <QTableWidget>

class TFileList;

// The grid that shows one file list: five read-only columns (51, 399, 332, 73 and
// 78 pixels), rows 24 pixels high, the header row as the horizontal header.
// Grid row r (from 1, under the header) is table row r - 1 of the widget.
namespace FileGrid {

inline constexpr int RowHeight = 24;

// Which rows the mouse and the keyboard may highlight. The Merge and Mix lists stand
// a row past the last file for the last file, so only rows holding a file are
// highlighted there; the Split list's one row is always selectable.
enum class Highlight { AnyRow, FileRowsOnly };

// A grid with `fileRows` rows under its header. Tab and Shift+Tab leave the grid
// for the next control; the arrow keys move inside it.
QTableWidget* create(QWidget* parent, const QString& objectName, int fileRows, Highlight highlight = Highlight::AnyRow);

// Grid rows 1..rowCount show table rows 1..rowCount: column 0 the row number when
// the row holds a file, columns 1-3 the texts, column 4 the masked password.
void show(QTableWidget* grid, const TFileList& list);

// The text of a cell of grid row `row` (from 1).
QString cellText(const QTableWidget* grid, int column, int row);

}  // namespace FileGrid
