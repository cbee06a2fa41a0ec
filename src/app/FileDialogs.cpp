/*
 * Asks for PDF files to open, a path to save to or a folder, using Qt's modal file dialogs. Each
 * method blocks until its dialog closes and returns an empty result on cancel, so emptiness is the
 * only sign of it.
 */
#include "app/FileDialogs.h"

#include <QFileDialog>

namespace {

const QString PdfFilter = QStringLiteral("PDF file (*.pdf)");

}  // namespace

QStringList QtFileDialogs::openPdfFiles(QWidget* parent, bool multiple)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setNameFilter(PdfFilter);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString QtFileDialogs::savePdfFile(QWidget* parent, const QString& fileName)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(PdfFilter);
    // Added only when the typed name has no extension: "report" becomes "report.pdf".
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    // Outputs are written without an overwrite question, here as everywhere.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.selectFile(fileName);
    // The second test keeps first() below from running on an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

QString QtFileDialogs::chooseFolder(QWidget* parent, const QString& startFolder)
{
    // Folders only; read-only mode leaves out the dialog's new-folder button.
    return QFileDialog::getExistingDirectory(parent, QString(), startFolder, QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly);
}
