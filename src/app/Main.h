#pragma once

// Unit Main: the main window TFormTest (object FormTest) with its four pages Split,
// Merge, Mix and About. The window is thin: the file lists and the inspection live
// in ShellModel, the jobs in src/jobs; the window shows the model, reads its
// controls into the jobs' inputs and shows what the core asks it to show.

#include "app/FileDialogs.h"
#include "app/PagePreview.h"
#include "app/SettingsDialogHost.h"
#include "cli/CommandLine.h"
#include "engines/facades/TPdf.h"
#include "shell/JobOptions.h"
#include "shell/ShellModel.h"
#include "update/UpdateChecker.h"
#include "update/UpdateNotice.h"

#include <QLocale>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class LinkLabel;

class QTabWidget;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTableWidget;
class QToolButton;
class QTranslator;
class TAppLanguages;
class WindowPrompts;

// What the window uses instead of its defaults. Tests pass scripted prompts and
// dialogs and a data folder of their own; the program passes nothing.
struct FormTestServices {
    Prompts* prompts = nullptr;      // message boxes and the password question; default WindowPrompts
    FileDialogs* dialogs = nullptr;  // OpenDialogPDF, SaveDialogPDF, folder chooser; default QtFileDialogs
    QString dataFolder;              // holds "languages/" and "testFile.pdf"; default AppPaths::dataFolder()
    // The desktop's language, which picks the language of a first start; default QLocale::system().
    std::optional<QLocale> desktopLocale;
};

class TFormTest : public QWidget, public ShellView, public CommandLineHost, public SettingsDialogHost {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 1100;
    static constexpr int ClientHeight = 575;

    // Builds every control and runs FormCreate.
    explicit TFormTest(const FormTestServices& services = {}, QWidget* parent = nullptr);
    ~TFormTest() override;

    // ---- Fields of the window
    QString _outputPdfPassword;
    // A password is stored but could not be read back at start-up, and why; the jobs
    // refuse to write until the user stores a password again.
    PasswordTrouble _outputPasswordTrouble = PasswordTrouble::None;
    QString _watermarkPath;
    QString _watermarkX;
    QString _watermarkY;
    bool _isCommandLine = false;
    bool _isCommandLineSilent = false;
    QString _languages_folder;  // ends with the separator
    QString _selected_language;
    std::unique_ptr<TAppLanguages> _app_languages;

    ShellModel& model() override { return model_; }
    PdfEngines& engines() { return engines_; }
    Prompts& prompts() { return *prompts_; }
    FileDialogs& dialogs() { return *dialogs_; }
    UpdateNotice& updateNotice() { return _updateNotice; }
    UpdateChecker& updateChecker() { return _updateChecker; }

    // The text of a language-file key; empty when the key is missing.
    QString _getTranslation(const QString& key) const;

    // ---- Language selection and titles
    void _initTranslations();
    void applyLanguage(const QString& name);
    void updateTitles();
    QString statusText() const;  // the first (only) panel of StatusBar1
    // A text of our own (OwnTexts) in the window's language, English when the file lacks it.
    QString ownText(const QString& key) const;

    // ---- Update check
    void _initUpdateCheck();
    void showUpdateNotice();

    // ---- Jobs: the inputs gathered from the model and the option controls. Errors
    // (FolioweaveError, std::exception) are thrown on; the buttons show them.
    bool runMerge() override;
    bool runSplit();
    bool runMix();
    bool runSplitWithStartupSettings() override;
    SplitOptions splitOptions() const;
    // A job started by a button is running (BusyJob): the window's input is held back.
    bool jobRunning() const { return jobRunning_; }
    MixOptions mixOptions() const;
    ProtectionFields protectionFields() const;

    // ---- Command line (run once by the start-up, before the window is shown)
    CommandLineOutcome _runCommandLine(const QStringList& arguments);
    void setCommandLine(bool on) override { _isCommandLine = on; }
    void setCommandLineSilent(bool on) override { _isCommandLineSilent = on; }
    void showMergePage() override;
    // The general error display (CommandLineHost and SettingsDialogHost).
    void showError(const QString& text) override;

    // ---- The settings button and the Protect Documents dialog (SettingsDialogHost)
    QString& outputPdfPassword() override { return _outputPdfPassword; }
    QString& watermarkPath() override { return _watermarkPath; }
    QString& watermarkX() override { return _watermarkX; }
    QString& watermarkY() override { return _watermarkY; }
    QString translate(const QString& key) override { return _getTranslation(key); }
    void showMessage(const QString& text) override;
    // Closed lock (glyphLocked's picture) or open lock (glyphUnlocked's); a password was
    // just stored, so there is no trouble reading it back any more.
    void setSettingsButtonLocked(bool locked) override;
    bool settingsButtonLocked() const { return settingsButtonLocked_; }
    // A write has set a damaged settings file aside: the password trouble, the jobs'
    // refusal and the padlock now name the copy.
    void settingsWritten() override;
    // The dialog settingsButton opens modally; created by the start-up after the window.
    void setSettingsDialog(QWidget* dialog, std::function<void()> showModal);
    QWidget* settingsDialog() const { return settingsDialog_; }

    ActivePage activePage() const;

    // Centres the window in `available` (a screen's free area), drawn smaller as a
    // whole when it does not fit there at its size. Called once, before the first showing.
    void fitToScreen(const QRect& available);

    // ---- ShellView
    void refreshFileGrid(FileListKind kind) override;
    void shellStateChanged() override;
    void selectGridRow(FileListKind kind, int row, bool focus) override;

    QTableWidget* grid(FileListKind kind) const;

    // ---- Previews (MainPreview.cpp): the pages of a listed file, and the files a
    // job will write, kept up to date while its rule is edited.
    void showPagesOfRow(FileListKind kind, int row);  // row from 1; the selected row when -1
    void showPlan(FileListKind kind);
    void refreshPlan();
    PagePreview* pagePreview() const { return preview_; }
    QPushButton* splitBtnShowPages = nullptr;
    QPushButton* splitBtnShowPlan = nullptr;
    QPushButton* mergeBtnShowPages = nullptr;
    QPushButton* mergeBtnShowPlan = nullptr;
    QPushButton* mixBtnShowPages = nullptr;
    QPushButton* mixBtnShowPlan = nullptr;

    // ---- Event handlers
    void FormClose();
    void handleDroppedFiles(const QStringList& names);
    void link_websiteLinkClick();
    void LinkLabel1LinkClick();
    void settingsButtonClick();
    void labelUpdateClick();
    void language_selectorChange();
    void splitBtnAddFileClick();
    void splitBtnRemoveFileClick();
    void mergeBtnAddFileClick();
    void mergeBtnRemoveFileClick();
    void mergeBtnMoveUpClick();
    void mergeBtnMoveDownClick();
    void mixBtnAddFileClick();
    void mixBtnRemoveFileClick();
    void cmd_merge_destClick();
    void cmd_split_destClick();
    void cmd_mix_destClick();
    void cmd_mergeClick();
    void cmd_split_runClick();
    void cmd_mix_runClick();

    // ---- Controls outside the pages
    QTabWidget* PageControl1 = nullptr;
    QToolButton* settingsButton = nullptr;
    QComboBox* language_selector = nullptr;
    LinkLabel* labelUpdate = nullptr;
    QComboBox* engine = nullptr;
    QStatusBar* StatusBar1 = nullptr;

    // ---- Split page
    QWidget* TabSplit = nullptr;
    QTableWidget* SplitStringGrid = nullptr;
    QToolButton* splitBtnAddFile = nullptr;
    QToolButton* splitBtnRemoveFile = nullptr;
    QGroupBox* frm_split_method = nullptr;
    QRadioButton* r_split_method1 = nullptr;
    QRadioButton* r_split_method2 = nullptr;
    QRadioButton* r_split_method3 = nullptr;
    QRadioButton* r_split_method4 = nullptr;
    QLineEdit* split_method1_input1 = nullptr;
    QLineEdit* split_method2_input1 = nullptr;
    QLineEdit* split_method3_input1 = nullptr;
    QLineEdit* split_method3_input2 = nullptr;
    QLineEdit* split_method4_input1 = nullptr;
    QLineEdit* split_method4_input2 = nullptr;
    QLabel* lbl_split_method1_pages = nullptr;
    QLabel* lbl_split_demo = nullptr;
    QLabel* lbl_split_method3_pages = nullptr;
    QLabel* lbl_split_method4_pages = nullptr;
    QGroupBox* frm_split_dest = nullptr;
    QLabel* lbl_split_base_filename = nullptr;
    QLineEdit* split_base_filename = nullptr;
    QLabel* lbl_split_dest_folder = nullptr;
    QRadioButton* split_dest_source = nullptr;
    QRadioButton* split_dest_other = nullptr;
    QLineEdit* split_destination_folder = nullptr;
    QPushButton* cmd_split_dest = nullptr;
    QPushButton* cmd_split_run = nullptr;
    QProgressBar* ProgressBarSplit = nullptr;

    // ---- Merge page
    QWidget* TabMerge = nullptr;
    QTableWidget* MergeStringGrid = nullptr;
    QToolButton* mergeBtnAddFile = nullptr;
    QToolButton* mergeBtnRemoveFile = nullptr;
    QToolButton* mergeBtnMoveUp = nullptr;
    QToolButton* mergeBtnMoveDown = nullptr;
    QGroupBox* merge_output = nullptr;
    QLabel* lbl_merge_output_filename = nullptr;
    QLineEdit* merge_destination_filename = nullptr;
    QPushButton* cmd_merge_dest = nullptr;
    QPushButton* cmd_merge = nullptr;
    QProgressBar* ProgressBar2 = nullptr;

    // ---- Mix page
    QWidget* TabMix = nullptr;
    QTableWidget* MixStringGrid = nullptr;
    QToolButton* mixBtnAddFile = nullptr;
    QToolButton* mixBtnRemoveFile = nullptr;
    QGroupBox* frm_mix_method = nullptr;
    QGroupBox* frm_mix_meth_doc1 = nullptr;
    QRadioButton* r_mix1_method1 = nullptr;
    QRadioButton* r_mix1_method2 = nullptr;
    QLineEdit* mix_doc1_method1_input1 = nullptr;
    QLineEdit* mix_doc1_method1_input2 = nullptr;
    QLineEdit* mix_doc1_method2_input1 = nullptr;
    QLineEdit* mix_doc1_method2_input2 = nullptr;
    QLabel* lbl_mix_doc1_method1 = nullptr;
    QLabel* lbl_mix_doc1_method2 = nullptr;
    QGroupBox* frm_mix_meth_doc2 = nullptr;
    QRadioButton* r_mix2_method1 = nullptr;
    QRadioButton* r_mix2_method2 = nullptr;
    QLineEdit* mix_doc2_method1_input1 = nullptr;
    QLineEdit* mix_doc2_method1_input2 = nullptr;
    QLineEdit* mix_doc2_method2_input1 = nullptr;
    QLineEdit* mix_doc2_method2_input2 = nullptr;
    QLabel* lbl_mix_doc2_method1 = nullptr;
    QLabel* lbl_mix_doc2_method2 = nullptr;
    QGroupBox* frm_mix_dest = nullptr;
    QLabel* lbl_mix_base_filename = nullptr;
    QLineEdit* mix_base_filename = nullptr;
    QLabel* lbl_mix_dest_folder = nullptr;
    QRadioButton* mix_dest_source = nullptr;
    QRadioButton* mix_dest_other = nullptr;
    QLineEdit* mix_destination_folder = nullptr;
    QPushButton* cmd_mix_dest = nullptr;
    QPushButton* cmd_mix_run = nullptr;
    QProgressBar* ProgressBarMix = nullptr;

    // ---- About page
    QWidget* TabAbout = nullptr;
    QLabel* label_app_name = nullptr;
    QLabel* ab_lb4a = nullptr;
    LinkLabel* link_website = nullptr;
    QLabel* ab_lb5a = nullptr;
    LinkLabel* LinkLabel1 = nullptr;
    QToolButton* glyphLocked = nullptr;
    QToolButton* glyphUnlocked = nullptr;
    QToolButton* glyphPasswordTrouble = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Layout (MainLayout.cpp): every control with its name, caption, default and place.
    void buildWindow();
    void buildSplitPage();
    void buildMergePage();
    void buildMixPage();
    void buildAboutPage();
    void connectHandlers();
    void buildPreviewControls();
    void applyPreviewTexts();
    PagePreview& preview();

    void FormCreate();
    void FormShow();

    // The tooltips and accessible names of the picture buttons.
    void applyButtonTexts();
    // settingsButton's picture, tooltip and accessible name: the closed or open padlock, or,
    // while _outputPasswordTrouble says a stored password cannot be read, the padlock with
    // the warning mark and the reason. Shown again whenever either may have changed.
    void showProtectionState();
    // Qt's own texts (standard buttons, file dialogs) in `language`, when Qt has them.
    void loadQtTranslation(const QString& language);

    // Runs `action`, showing any error it throws with the general error display.
    void showingErrors(const std::function<void()>& action);
    // A job button's run: busy while it lasts, its error shown, then a close that was
    // asked for meanwhile carried out.
    void runJobFromButton(const std::function<void()>& job);
    // A settings write whose failure is shown and does not stop the caller.
    void writeSetting(const QString& valueName, const QString& text);
    // A value the program writes by itself (the language it starts in): a settings file
    // that needs mending is left as it is, for the user's own changes to mend.
    void rememberSetting(const QString& valueName, const QString& text);

    std::unique_ptr<WindowPrompts> ownPrompts_;
    Prompts* prompts_;
    std::unique_ptr<FileDialogs> ownDialogs_;
    FileDialogs* dialogs_;
    QString dataFolder_;
    QLocale desktopLocale_;
    std::unique_ptr<QTranslator> qtTranslator_;
    PdfEngines engines_;  // Pdf, Pdf2, PdfNew
    ShellModel model_;
    UpdateNotice _updateNotice;
    UpdateChecker _updateChecker{_updateNotice};

    QString saveDialogFileName_;  // SaveDialogPDF keeps the last chosen name
    bool settingsButtonLocked_ = false;
    bool shown_ = false;
    bool jobRunning_ = false;
    bool closeAfterJob_ = false;
    QPointer<QWidget> settingsDialog_;
    QPointer<PagePreview> preview_;
    FileListKind planKind_ = FileListKind::Split;
    bool previewShowsPlan_ = false;
    std::function<void()> showSettingsDialog_;
};
