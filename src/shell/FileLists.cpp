// Adding, removing, reordering and selecting the files of the three lists, and the
// destination fields an added file fills in.

#include "shell/ShellModel.h"

#include "localisation/OwnTexts.h"

#include <QDir>

namespace {

void swapRows(TFileList& list, int a, int b)
{
    for (int column = 1; column < TFileList::Columns; ++column)
        std::swap(list.cell(column, a), list.cell(column, b));
}

bool isTableRow(int row)
{
    return row >= 1 && row <= TFileList::Capacity;
}

}  // namespace

bool ShellModel::addFileToList(const QString& file, FileListKind kind)
{
    // The Merge and Mix callers have already raised their count, so it names the next
    // free row. A row outside the table is refused before the file is even opened,
    // so no password question is asked for a file that could not be listed.
    const int row = kind == FileListKind::Split ? 1 : filesCount(kind);
    if (!isTableRow(row))
        return false;

    QString password;
    qint32 pageCount = -1;
    getPageCount(file, password, pageCount);
    if (pageCount < 0)
        return false;  // the inspection has shown why

    TFileList& table = list(kind);
    table.cell(1, row) = namePart(file);
    table.cell(2, row) = folderPart(file);
    table.cell(3, row) = QString::number(pageCount);
    table.cell(4, row) = password;
    refreshFileGrid(kind);
    return true;
}

void ShellModel::addSplitFile(const QString& file)
{
    // Row 1 is always used: a second file replaces the first.
    if (!addFileToList(file, FileListKind::Split))
        return;
    splitBtnAddFileEnabled = false;
    _split_selected_row = 1;
    _split_files_count = 1;
    split_base_filename = baseFilenameFor(namePart(file));
    if (split_dest_source)
        split_destination_folder = folderPart(file);
    changed();
}

void ShellModel::addMergeFile(const QString& file)
{
    if (_merge_files_count >= TFileList::Capacity) {
        prompts_.showMessage(mergeCapacityMessage());
        return;
    }
    ++_merge_files_count;
    if (_merge_files_count >= mergeGridRowCount) {
        mergeGridRowCount = _merge_files_count + 1;
        changed();  // the grid must have the row before it is redrawn
    }
    if (!addFileToList(file, FileListKind::Merge)) {
        --_merge_files_count;  // the grid keeps the row it grew
        return;
    }
    if (merge_destination_filename.isEmpty())
        merge_destination_filename = folderPart(file) + QStringLiteral("output.pdf");
    changed();
}

void ShellModel::addMixFile(const QString& file)
{
    // The Add button is disabled once two files are listed, but a drop reaches this
    // directly. The mix only ever uses rows 1 and 2, so a third file is refused
    // rather than stored where nothing would show or use it.
    if (_mix_files_count >= 2) {
        prompts_.showMessage(OwnTexts::text(translate_, OwnTexts::MsgMixListFull));
        return;
    }
    ++_mix_files_count;
    if (!addFileToList(file, FileListKind::Mix)) {
        --_mix_files_count;
        return;
    }
    if (_mix_files_count == 1)
        mix_base_filename = baseFilenameFor(namePart(file));
    if (mix_dest_source)
        mix_destination_folder = folderPart(file);
    if (_mix_files_count == 2)
        mixBtnAddFileEnabled = false;
    changed();
}

TFileList ShellModel::compactFileList(const TFileList& list)
{
    TFileList compacted = list;
    compactFileListInPlace(compacted);
    return compacted;
}

void ShellModel::compactFileListInPlace(TFileList& list)
{
    // The files move up over the empty rows, in order; everything else is emptied:
    // the row before the first, column 0, the other cells of a row without a file
    // and every row after the last file. Runs after every added file, so it moves
    // strings instead of building a new table of 5005 of them.
    const auto empty = [](QString& cell) {
        if (!cell.isNull())
            cell = QString();
    };
    for (int column = 0; column < TFileList::Columns; ++column)
        empty(list.cell(column, 0));
    int next = 1;
    for (int row = 1; row <= TFileList::Capacity; ++row) {
        empty(list.cell(0, row));
        if (!list.holdsFile(row)) {
            for (int column = 1; column < TFileList::Columns; ++column)
                empty(list.cell(column, row));
            continue;
        }
        if (row != next) {
            for (int column = 1; column < TFileList::Columns; ++column) {
                list.cell(column, next) = std::move(list.cell(column, row));
                empty(list.cell(column, row));
            }
        }
        ++next;
    }
}

void ShellModel::refreshFileGrid(FileListKind kind)
{
    if (kind != FileListKind::Split) {
        compactFileListInPlace(list(kind));
    }
    if (view_)
        view_->refreshFileGrid(kind);
}

void ShellModel::removeFileRow(int row, FileListKind kind)
{
    if (kind == FileListKind::Split) {
        if (isTableRow(row))
            _split_list.clearRow(row);
        _split_selected_row = -1;
        refreshFileGrid(kind);
        return;
    }
    // A selection past the end stands for the last file.
    if (row > filesCount(kind))
        row = filesCount(kind);
    if (isTableRow(row))
        list(kind).clearRow(row);
    refreshFileGrid(kind);
}

QString ShellModel::maskPassword(const QString& text)
{
    // One "*" per character (code point), so a password outside the basic plane
    // does not show twice as long as it is.
    return QString(text.toUcs4().size(), QLatin1Char('*'));
}

QString ShellModel::baseFilenameFor(const QString& fileName)
{
    QString base = fileName;
    base.remove(QStringLiteral(".pdf"), Qt::CaseInsensitive);
    return base + QLatin1Char('_');
}

void ShellModel::splitBtnRemoveFileClick()
{
    if (_split_selected_row == -1)
        return;
    removeFileRow(_split_selected_row, FileListKind::Split);
    _split_files_count = 0;
    splitBtnAddFileEnabled = true;
    changed();
}

void ShellModel::mergeBtnRemoveFileClick()
{
    if (_merge_selected_row == -1 || _merge_files_count == 0)
        return;
    removeFileRow(_merge_selected_row, FileListKind::Merge);
    _merge_files_count = qMax(0, _merge_files_count - 1);
    changed();
}

void ShellModel::mixBtnRemoveFileClick()
{
    if (_mix_selected_row == -1)
        return;
    removeFileRow(_mix_selected_row, FileListKind::Mix);
    _mix_files_count = qMax(0, _mix_files_count - 1);
    mixBtnAddFileEnabled = true;
    changed();
}

void ShellModel::mergeBtnMoveDownClick()
{
    const int row = _merge_selected_row;
    if (row == -1 || _merge_files_count == 0 || row >= _merge_files_count || !isTableRow(row))
        return;
    swapRows(_merge_list, row, row + 1);
    refreshFileGrid(FileListKind::Merge);
    if (view_)
        view_->selectGridRow(FileListKind::Merge, row + 1, true);
    _merge_selected_row = row + 1;
}

void ShellModel::mergeBtnMoveUpClick()
{
    const int row = _merge_selected_row;
    if (row == -1 || _merge_files_count == 0 || row <= 1 || row > _merge_files_count || !isTableRow(row))
        return;
    swapRows(_merge_list, row, row - 1);
    refreshFileGrid(FileListKind::Merge);
    if (view_)
        view_->selectGridRow(FileListKind::Merge, row - 1, true);
    _merge_selected_row = row - 1;
}

void ShellModel::SplitStringGridSelectCell(int column, int row)
{
    (void)column;
    _split_selected_row = row;
}

namespace {

// Merge and Mix: a row past the last file stands for the last file; with no file
// listed nothing is recorded.
void selectListRow(qint32& selected, qint32 count, int row, FileListKind kind, ShellView* view)
{
    if (row < 1)
        return;
    if (row <= count) {
        selected = row;
        return;
    }
    if (count < 1)
        return;
    selected = count;
    if (view)
        view->selectGridRow(kind, count, false);
}

}  // namespace

void ShellModel::MergeStringGridSelectCell(int column, int row)
{
    (void)column;
    selectListRow(_merge_selected_row, _merge_files_count, row, FileListKind::Merge, view_);
}

void ShellModel::MixStringGridSelectCell(int column, int row)
{
    (void)column;
    selectListRow(_mix_selected_row, _mix_files_count, row, FileListKind::Mix, view_);
}

void ShellModel::setSplitDestinationChosen(const QString& folder)
{
    // The separator is always appended, so a chosen root folder ends in "//".
    split_destination_folder = QDir::fromNativeSeparators(folder) + QLatin1Char('/');
    split_dest_source = false;
    changed();
}

void ShellModel::setMixDestinationChosen(const QString& folder)
{
    mix_destination_folder = QDir::fromNativeSeparators(folder) + QLatin1Char('/');
    mix_dest_source = false;
    changed();
}
