#include "shell/FileList.h"

#include <stdexcept>

void TFileList::outside()
{
    // A cell outside the table is a programming error; refusing it keeps a wrong
    // row number from ever touching memory outside the 5 x 1001 texts.
    throw std::out_of_range("TFileList cell outside the table");
}

void TFileList::clearRow(int row)
{
    for (int column = 1; column < Columns; ++column)
        cell(column, row).clear();
}
