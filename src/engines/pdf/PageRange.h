#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>
#include <vector>

// The page-range texts of the program share one reading: items separated by ",",
// an item "a-b" naming the pages a to b. What each caller accepts on top (blanks,
// empty pieces, the order of a range's ends) is its own.

struct PageRangeItem {
    QString text;      // the item as written
    QStringList ends;  // its pieces between "-" (one for a single page)
    bool isRange() const { return text.contains(QLatin1Char('-')); }
};

// The items of `text`, in order. `emptyPieces` says whether empty items and empty
// pieces of an item are kept or dropped.
QVector<PageRangeItem> pageRangeItems(const QString& text, Qt::SplitBehavior emptyPieces);

// Reads a page-range text of the TPdf engine ("3", "1-4,6", blanks allowed around
// numbers) into page numbers from 1, in the order written. Empty when the text is
// not a range or names a page outside 1..pageCount.
std::optional<std::vector<int>> parsePageRange(const QString& text, int pageCount);
