#include "shell/FileList.h"

#include <stdexcept>

std::size_t TFileList::index(int column, int row)
{
    // A cell outside the table is a programming error; refusing it keeps a wrong
    // row number from ever touching memory outside the 5 x 1001 texts.
    if (column < 0 || column >= Columns || row < 0 || row >= Rows)
        throw std::out_of_range("TFileList cell outside the table");
    return static_cast<std::size_t>(row) * Columns + static_cast<std::size_t>(column);
}

void TFileList::clearRow(int row)
{
    for (int column = 1; column < Columns; ++column)
        cell(column, row).clear();
}
