#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The file dialogs of the main window: OpenDialogPDF, SaveDialogPDF and the folder
// chooser of the Browse buttons. The window asks through this interface only, so a
// test hands it scripted answers and never opens a real dialog.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // OpenDialogPDF (filter "PDF file (*.pdf)"): the chosen files in the dialog's
    // order, several when `multiple`; empty on Cancel.
    virtual QStringList openPdfFiles(QWidget* parent, bool multiple) = 0;
    // SaveDialogPDF, opened with `fileName` as its file name (default suffix "pdf",
    // no overwrite question). The chosen full name, empty on Cancel.
    virtual QString savePdfFile(QWidget* parent, const QString& fileName) = 0;
    // A folder chooser opened at `startFolder` (folders only, no caption). The
    // chosen folder, empty on Cancel.
    virtual QString chooseFolder(QWidget* parent, const QString& startFolder) = 0;
};

// The real dialogs (QFileDialog).
class QtFileDialogs : public FileDialogs {
public:
    QStringList openPdfFiles(QWidget* parent, bool multiple) override;
    QString savePdfFile(QWidget* parent, const QString& fileName) override;
    QString chooseFolder(QWidget* parent, const QString& startFolder) override;
};
