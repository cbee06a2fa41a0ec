/*
 * Resolves a FileListKind to the state of that list and turns listed rows into SourceFile values
 * for the jobs. The list, counter and selection accessors return references, so a caller writes
 * straight into the model, and nothing here tells the view about such a write; that takes a call
 * of changed(). Rows count from 1 in the tables, and the job side goes through sourceAt, which
 * guards the row range.
 */
#include "shell/ShellModel.h"

#include "localisation/OwnTexts.h"

#include <QFileInfo>

ShellModel::ShellModel(PdfEngines& engines, Prompts& prompts, std::function<QString(const QString&)> translate)
    : engines_(engines)
    , prompts_(prompts)
    , translate_(std::move(translate))
{
    // A missing catalogue behaves like a catalogue without the key: empty text.
    if (!translate_)
        translate_ = [](const QString&) { return QString(); };
}

void ShellModel::changed()
{
    // Without a view, as in the quiet command line, the notification is simply skipped.
    if (view_)
        view_->shellStateChanged();
}

TFileList& ShellModel::list(FileListKind kind)
{
    // Mix leaves the switch and shares the final return, which also gives the function a result
    // for a value outside the enumeration. The three accessors below follow the same pattern.
    switch (kind) {
    case FileListKind::Split: return _split_list;
    case FileListKind::Merge: return _merge_list;
    case FileListKind::Mix: break;
    }
    return _mix_list;
}

qint32& ShellModel::filesCount(FileListKind kind)
{
    switch (kind) {
    case FileListKind::Split: return _split_files_count;
    case FileListKind::Merge: return _merge_files_count;
    case FileListKind::Mix: break;
    }
    return _mix_files_count;
}

qint32& ShellModel::selectedRow(FileListKind kind)
{
    switch (kind) {
    case FileListKind::Split: return _split_selected_row;
    case FileListKind::Merge: return _merge_selected_row;
    case FileListKind::Mix: break;
    }
    return _mix_selected_row;
}

int ShellModel::gridRowCount(FileListKind kind) const
{
    switch (kind) {
    case FileListKind::Split: return SplitGridRowCount;
    case FileListKind::Merge: return mergeGridRowCount;
    case FileListKind::Mix: break;
    }
    return MixGridRowCount;
}

QString ShellModel::namePart(const QString& file)
{
    return QFileInfo(file).fileName();
}

QString ShellModel::folderPart(const QString& file)
{
    // absolutePath() is cleaned and has no trailing separator except for the root
    // folder itself, which must not become "//".
    QString folder = QFileInfo(file).absolutePath();
    // "/docs/a.pdf" gives "/docs", which becomes "/docs/"; "/a.pdf" gives "/", which stays.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString ShellModel::mixListFullMessage()
{
    return OwnTexts::english(OwnTexts::MsgMixListFull);
}

QString ShellModel::mergeCapacityMessage()
{
    return QStringLiteral("Maximum number of files is ") + QString::number(TFileList::Capacity) + QLatin1Char('.');
}

static SourceFile sourceAt(const TFileList& list, int row)
{
    // Row 0 and rows past the capacity give an empty SourceFile instead of reaching into the
    // table. The cells of columns 1, 2 and 4 are passed by position, so their order must match
    // SourceFile.
    if (row < 1 || row > TFileList::Capacity)
        return {};
    return SourceFile{list.cell(1, row), list.cell(2, row), list.cell(4, row)};
}

QVector<SourceFile> ShellModel::mergeSources() const
{
    QVector<SourceFile> files;
    // The counter is a public member, so it is clamped before use: -1 gives no files, and a value
    // above the capacity stops at the last row.
    const int count = qBound(0, int(_merge_files_count), TFileList::Capacity);
    files.reserve(count);
    for (int row = 1; row <= count; ++row)
        files.append(sourceAt(_merge_list, row));
    return files;
}

SourceFile ShellModel::splitSource() const
{
    return sourceAt(_split_list, 1);
}

SourceFile ShellModel::mixSource(int row) const
{
    // The row is not compared with _mix_files_count; a caller that needs two listed files has to
    // check the counter.
    return sourceAt(_mix_list, row);
}
