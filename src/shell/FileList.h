#pragma once

#include <QString>
#include <array>

// Which list an operation works on.
enum class FileListKind { Split = 1, Merge = 2, Mix = 3 };

// A fixed table of 5 columns by 1001 rows of texts, indexed [column, row].
// Columns: 1 file name, 2 folder (ending with the separator), 3 page count, 4 password.
// Rows 1..1000 hold files without gaps; row 0 and column 0 stay empty.
class TFileList {
public:
    static constexpr int Columns = 5;
    static constexpr int Rows = 1001;
    static constexpr int Capacity = 1000;

    QString& cell(int column, int row) { return cells_[index(column, row)]; }
    const QString& cell(int column, int row) const { return cells_[index(column, row)]; }
    bool holdsFile(int row) const { return !cell(1, row).isEmpty(); }
    void clearRow(int row);

private:
    // Inline: the lists are walked whole after every added file.
    static std::size_t index(int column, int row)
    {
        if (column < 0 || column >= Columns || row < 0 || row >= Rows)
            outside();
        return static_cast<std::size_t>(row) * Columns + static_cast<std::size_t>(column);
    }
    [[noreturn]] static void outside();
    std::array<QString, Columns * Rows> cells_{};
};
