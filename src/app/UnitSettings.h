#pragma once

// Unit UnitSettings: the Protect Documents dialog TsettingsForm (object settingsForm),
// where the user sets the output password and the watermark picture with its position.
// On OK they go to the settings store and into the main window's fields, which the
// finishing of every output reads. Created once, hidden, after the main window; shown
// modally from settingsButton any number of times.

#include "app/SettingsDialogHost.h"

#include <QDialog>
#include <QString>

#include <functional>

class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TsettingsForm : public QDialog {
    Q_OBJECT
public:
    explicit TsettingsForm(SettingsDialogHost& host, QWidget* parent = nullptr);
    ~TsettingsForm() override;

    // ---- Controls (objectName = the member's name)
    QGroupBox* groupBoxPassword = nullptr;
    QLabel* SettingsIntro = nullptr;
    QLabel* LabelPass = nullptr;
    QLineEdit* passwordEdit1 = nullptr;
    QLabel* LabelPassConfirm = nullptr;
    QLineEdit* passwordEdit2 = nullptr;
    QGroupBox* groupBoxWatermark = nullptr;
    QLabel* watemarkIntro = nullptr;
    QLineEdit* editWatermarkPath = nullptr;
    QPushButton* cmd_select_watermark = nullptr;
    QPushButton* cmd_no_watermark = nullptr;
    QLabel* labelPosition = nullptr;
    QLineEdit* editWatermarkX = nullptr;
    QLineEdit* editWatermarkY = nullptr;
    QPushButton* Command2 = nullptr;  // Ok
    QPushButton* Command3 = nullptr;  // Cancel

    // ---- Event handlers
    // On every showing: the edits from the window's fields, then the captions.
    void FormShow();
    // Browse: the picture-open dialog; a confirmed file's full path goes to the path edit.
    void cmd_select_watermarkClick();
    // Reset: no watermark picture (the offsets stay).
    void cmd_no_watermarkClick();
    // OK: stores the password (when both fields agree) and the watermark, then updates
    // the window. A failed write is shown and ends the handler. The dialog closes with
    // the OK result afterwards in every case.
    void Command2Click();

    // ---- The picture-open dialog (OpenPictureDialog1)
    // Runs the picture dialog and returns the chosen file, or the empty text on Cancel.
    // Tests replace it, so no real dialog ever waits for input.
    using PictureChooser = std::function<QString(TsettingsForm& form)>;
    void setPictureChooser(PictureChooser chooser);
    // The dialog Browse shows, built but not shown: a Qt (not native) open dialog for one
    // existing file, filtered to the picture types this program can load, with a preview
    // (QLabel "picturePreview") of the picture under the cursor.
    QFileDialog* createOpenPictureDialog();
    // "Pictures (*.bmp *.gif *.jpg ... *.png ...);;BMP (*.bmp);;..." from QImageReader.
    static QString pictureFilter();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void translateCaptions();
    void writeText(const QString& valueName, const QString& text);

    SettingsDialogHost& host_;
    PictureChooser chooser_;
};
