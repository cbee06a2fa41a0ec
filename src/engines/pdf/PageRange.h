#pragma once

#include <QString>

#include <optional>
#include <vector>

// Reads a page-range text of the TPdf engine ("3", "1-4,6", blanks allowed around
// numbers) into page numbers from 1, in the order written. Empty when the text is
// not a range or names a page outside 1..pageCount.
std::optional<std::vector<int>> parsePageRange(const QString& text, int pageCount);
