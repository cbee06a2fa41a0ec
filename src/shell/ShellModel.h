#pragma once

#include "base/Prompts.h"
#include "jobs/JobInputs.h"
#include "shell/FileList.h"

#include <QStringList>
#include <QUrl>
#include <functional>

struct PdfEngines;

enum class ActivePage { Split = 0, Merge = 1, Mix = 2, About = 3 };

// What the model asks of the window after it changed something. The quiet command
// line runs the model with no view at all.
class ShellView {
public:
    virtual ~ShellView() = default;
    // Redraw the grid of that list from the model's table (every grid row r shows table row r).
    // gridRowCount(kind) is already current when this is called (a Merge add grows the
    // grid and tells shellStateChanged before it redraws).
    virtual void refreshFileGrid(FileListKind kind) { (void)kind; }
    // Add buttons, Merge grid row count, destination fields, option buttons changed.
    virtual void shellStateChanged() {}
    // Move the grid's current cell / selection to columns 0-1 of `row` (and focus it).
    virtual void selectGridRow(FileListKind kind, int row, bool focus)
    {
        (void)kind;
        (void)row;
        (void)focus;
    }
};

// The widget-free part of the main window: the three file lists, their counters and
// selections, the destination fields, the inspection of a file before it is listed,
// and the routing of dropped files.
class ShellModel {
public:
    ShellModel(PdfEngines& engines, Prompts& prompts, std::function<QString(const QString&)> translate);

    void setView(ShellView* view) { view_ = view; }

    // Lists, counters, selections (-1: none).
    TFileList _split_list, _merge_list, _mix_list;
    qint32 _split_files_count = 0, _merge_files_count = 0, _mix_files_count = 0;
    qint32 _split_selected_row = -1, _merge_selected_row = -1, _mix_selected_row = -1;

    // Destination fields and options the lists fill in.
    QString split_base_filename = QStringLiteral("filename");
    QString split_destination_folder;
    bool split_dest_source = true;  // "Use source folder" selected (else "Select new folder")
    QString mix_base_filename = QStringLiteral("filename");
    QString mix_destination_folder;
    bool mix_dest_source = true;
    QString merge_destination_filename;
    bool splitBtnAddFileEnabled = true;
    bool mixBtnAddFileEnabled = true;
    int mergeGridRowCount = 8;  // header + 7 rows; grows, never shrinks
    static constexpr int SplitGridRowCount = 2;
    static constexpr int MixGridRowCount = 3;

    // The hidden engine selector's text: "pdfium" exactly selects TPdf, anything else the document server.
    QString engineText = QStringLiteral("pdfium");
    QString applicationTitle = QStringLiteral("Folioweave");

    // Inspection: pageCount -1 when the file cannot be opened; password written only
    // when the user supplied one that worked. Never throws; shows its own messages.
    void getPageCount(const QString& file, QString& password, qint32& pageCount);
    void getPageCountPdfium(const QString& file, QString& password, qint32& pageCount);
    void getPageCountPdfSharp(const QString& file, QString& password, qint32& pageCount);
    void showOpenError(const QString& text);
    // The password question for `file`: the caption "MsgEnterPassw", a sentence naming the file.
    QString askFilePassword(const QString& file);

    bool addFileToList(const QString& file, FileListKind kind);
    void addSplitFile(const QString& file);
    void addMergeFile(const QString& file);
    void addMixFile(const QString& file);
    static TFileList compactFileList(const TFileList& list);
    static void compactFileListInPlace(TFileList& list);
    void refreshFileGrid(FileListKind kind);
    void removeFileRow(int row, FileListKind kind);
    static QString maskPassword(const QString& text);
    // The base-filename rule: every ".pdf" removed (case ignored), then "_".
    static QString baseFilenameFor(const QString& fileName);
    // A listed file's name part (with extension, as given) and folder part (absolute,
    // ending with exactly one "/"). The folder part followed by the name part is the file.
    static QString namePart(const QString& file);
    static QString folderPart(const QString& file);
    // Shown when a file is offered to a Mix list that already holds its two files
    // (a drop; the Add button is disabled then). The list is left as it is. The
    // built-in English text; the message shown comes from the language file.
    static QString mixListFullMessage();
    // Shown for every Merge file offered beyond the capacity of 1000.
    static QString mergeCapacityMessage();

    void splitBtnRemoveFileClick();
    void mergeBtnRemoveFileClick();
    void mixBtnRemoveFileClick();
    void mergeBtnMoveUpClick();
    void mergeBtnMoveDownClick();
    void SplitStringGridSelectCell(int column, int row);
    void MergeStringGridSelectCell(int column, int row);
    void MixStringGridSelectCell(int column, int row);

    // Folder chooser result for Split/Mix Browse: sets the field (folder + separator)
    // and selects "Select new folder".
    void setSplitDestinationChosen(const QString& folder);
    void setMixDestinationChosen(const QString& folder);

    // Files dropped on the window while `page` is active.
    void handleDroppedFiles(const QStringList& names, ActivePage page);
    // The same for the URLs of a drop, in their order; only local files count. A
    // file is named by bytes: one whose bytes have no text in the locale's encoding
    // could be neither read nor written under its own name, and is refused with the
    // message "<name> is not a valid file name in this locale; ...".
    void handleDroppedUrls(const QList<QUrl>& urls, ActivePage page);

    // The jobs' view of the lists.
    QVector<SourceFile> mergeSources() const;
    SourceFile splitSource() const;
    SourceFile mixSource(int row) const;

    TFileList& list(FileListKind kind);
    qint32& filesCount(FileListKind kind);
    qint32& selectedRow(FileListKind kind);
    int gridRowCount(FileListKind kind) const;

    PdfEngines& engines() { return engines_; }
    Prompts& prompts() { return prompts_; }
    QString translate(const QString& key) const { return translate_(key); }

private:
    void changed();
    PdfEngines& engines_;
    Prompts& prompts_;
    std::function<QString(const QString&)> translate_;
    ShellView* view_ = nullptr;
};
