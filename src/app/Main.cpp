// TFormTest: creation, first showing, closing, dropped files, the file-list buttons
// and grids, the links and the settings button.

#include "app/Main.h"

#include "app/FileGrid.h"
#include "app/LinkLabel.h"
#include "app/WindowPrompts.h"
#include "base/EngineError.h"
#include "jobs/ProtectionCheck.h"
#include "localisation/OwnTexts.h"
#include "localisation/TAppLanguages.h"
#include "settings/RegistryAccess.h"
#include "shell/AppPaths.h"
#include "update/ShellOpen.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QUrl>

namespace {

// A drop is taken when it holds a local file.
bool holdsLocalFile(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls())
        return false;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            return true;
    return false;
}

void setTextIfChanged(QLineEdit* edit, const QString& text)
{
    if (edit->text() != text)
        edit->setText(text);
}

}  // namespace

TFormTest::TFormTest(const FormTestServices& services, QWidget* parent)
    : QWidget(parent)
    , ownPrompts_(services.prompts ? nullptr : std::make_unique<WindowPrompts>(this))
    , prompts_(services.prompts ? services.prompts : ownPrompts_.get())
    , ownDialogs_(services.dialogs ? nullptr : std::make_unique<QtFileDialogs>())
    , dialogs_(services.dialogs ? services.dialogs : ownDialogs_.get())
    , dataFolder_(services.dataFolder.isEmpty() ? AppPaths::dataFolder() : services.dataFolder)
    , desktopLocale_(services.desktopLocale.value_or(QLocale::system()))
    , model_(engines_, *prompts_, [this](const QString& key) { return _getTranslation(key); })
{
    if (!dataFolder_.endsWith(QLatin1Char('/')))
        dataFolder_ += QLatin1Char('/');
    buildWindow();
    buildPreviewControls();
    connectHandlers();
    model_.setView(this);
    FormCreate();
}

TFormTest::~TFormTest()
{
    model_.setView(nullptr);
}

void TFormTest::FormCreate()
{
    // 1. Floating-point exceptions: masked by default on this platform's SSE unit, for
    //    every thread, so there is nothing to set.

    // 2.-3. The protection settings; the padlock follows the stored password.
    const ProtectionFields stored = readProtectionFields();
    _outputPdfPassword = stored.outputPdfPassword;
    setSettingsButtonLocked(!_outputPdfPassword.isEmpty());
    _outputPasswordTrouble = stored.outputPasswordTrouble;
    showProtectionState();
    _watermarkPath = stored.watermarkPath;
    _watermarkX = stored.watermarkX;
    _watermarkY = stored.watermarkY;

    // 4. Catalogue, language selector, the remembered language.
    _initTranslations();

    // 5. Empty lists.
    model_._split_selected_row = model_._merge_selected_row = model_._mix_selected_row = -1;
    model_._split_files_count = model_._merge_files_count = model_._mix_files_count = 0;

    // 6. A target for dropped files.
    setAcceptDrops(true);

    // 7.
    _isCommandLine = false;
    _isCommandLineSilent = false;
}

void TFormTest::FormShow()
{
    updateTitles();
    _initUpdateCheck();
    if (!_isCommandLine)
        PageControl1->setCurrentWidget(TabSplit);
    // The sample file: the engine's first use since the start. Both results are discarded.
    QString password;
    qint32 pageCount = -1;
    model_.getPageCount(dataFolder_ + QStringLiteral("testFile.pdf"), password, pageCount);
}

void TFormTest::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    showingErrors([this] { FormShow(); });
}

void TFormTest::FormClose()
{
    QCoreApplication::quit();
}

void TFormTest::closeEvent(QCloseEvent* event)
{
    // The job runs inside a click of this window: it ends first, shows its messages,
    // and then the window closes (runJobFromButton). Stopping it between two outputs
    // would leave a part of the outputs with no word of which.
    if (jobRunning_) {
        closeAfterJob_ = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    if (event->isAccepted())
        FormClose();
}

ActivePage TFormTest::activePage() const
{
    const QWidget* current = PageControl1->currentWidget();
    if (current == TabSplit)
        return ActivePage::Split;
    if (current == TabMerge)
        return ActivePage::Merge;
    if (current == TabMix)
        return ActivePage::Mix;
    return ActivePage::About;
}

// ---- Dropped files

void TFormTest::dragEnterEvent(QDragEnterEvent* event)
{
    if (holdsLocalFile(event->mimeData()))
        event->acceptProposedAction();
}

void TFormTest::dragMoveEvent(QDragMoveEvent* event)
{
    if (holdsLocalFile(event->mimeData()))
        event->acceptProposedAction();
}

void TFormTest::dropEvent(QDropEvent* event)
{
    if (!holdsLocalFile(event->mimeData()))
        return;
    const QList<QUrl> urls = event->mimeData()->urls();
    event->acceptProposedAction();
    // The drop is finished first, so the program that dragged the files is not held
    // while a message box or a password question of the adds is open.
    const ActivePage page = activePage();
    QTimer::singleShot(0, this, [this, urls, page] { showingErrors([&] { model_.handleDroppedUrls(urls, page); }); });
}

void TFormTest::handleDroppedFiles(const QStringList& names)
{
    showingErrors([&] { model_.handleDroppedFiles(names, activePage()); });
}

// ---- Grids and list state

QTableWidget* TFormTest::grid(FileListKind kind) const
{
    switch (kind) {
    case FileListKind::Split: return SplitStringGrid;
    case FileListKind::Merge: return MergeStringGrid;
    case FileListKind::Mix: break;
    }
    return MixStringGrid;
}

void TFormTest::refreshFileGrid(FileListKind kind)
{
    QTableWidget* target = grid(kind);
    const int rows = model_.gridRowCount(kind) - 1;
    if (target->rowCount() < rows)
        target->setRowCount(rows);
    FileGrid::show(target, model_.list(kind));
    if (previewShowsPlan_ && kind == planKind_)
        refreshPlan();  // a file added, removed or moved changes the plan
}

void TFormTest::shellStateChanged()
{
    splitBtnAddFile->setEnabled(model_.splitBtnAddFileEnabled);
    mixBtnAddFile->setEnabled(model_.mixBtnAddFileEnabled);
    if (MergeStringGrid->rowCount() < model_.mergeGridRowCount - 1)
        MergeStringGrid->setRowCount(model_.mergeGridRowCount - 1);
    setTextIfChanged(split_base_filename, model_.split_base_filename);
    setTextIfChanged(split_destination_folder, model_.split_destination_folder);
    setTextIfChanged(mix_base_filename, model_.mix_base_filename);
    setTextIfChanged(mix_destination_folder, model_.mix_destination_folder);
    setTextIfChanged(merge_destination_filename, model_.merge_destination_filename);
    (model_.split_dest_source ? split_dest_source : split_dest_other)->setChecked(true);
    (model_.mix_dest_source ? mix_dest_source : mix_dest_other)->setChecked(true);
}

void TFormTest::selectGridRow(FileListKind kind, int row, bool focus)
{
    QTableWidget* target = grid(kind);
    if (row < 1 || row > target->rowCount())
        return;
    // The model has already recorded the row: moving the cell must not report it again.
    const QSignalBlocker blocker(target);
    target->setCurrentCell(row - 1, 0, QItemSelectionModel::ClearAndSelect);
    target->setRangeSelected(QTableWidgetSelectionRange(row - 1, 0, row - 1, 1), true);
    if (focus)
        target->setFocus(Qt::OtherFocusReason);
}

// ---- File-list buttons

void TFormTest::splitBtnAddFileClick()
{
    const QStringList files = dialogs().openPdfFiles(this, false);
    if (!files.isEmpty())
        showingErrors([&] { model_.addSplitFile(files.first()); });
}

void TFormTest::splitBtnRemoveFileClick()
{
    showingErrors([this] { model_.splitBtnRemoveFileClick(); });
}

void TFormTest::mergeBtnAddFileClick()
{
    const QStringList files = dialogs().openPdfFiles(this, true);
    for (const QString& file : files)
        showingErrors([&] { model_.addMergeFile(file); });
}

void TFormTest::mergeBtnRemoveFileClick()
{
    showingErrors([this] { model_.mergeBtnRemoveFileClick(); });
}

void TFormTest::mergeBtnMoveUpClick()
{
    showingErrors([this] { model_.mergeBtnMoveUpClick(); });
}

void TFormTest::mergeBtnMoveDownClick()
{
    showingErrors([this] { model_.mergeBtnMoveDownClick(); });
}

void TFormTest::mixBtnAddFileClick()
{
    const QStringList files = dialogs().openPdfFiles(this, false);
    if (!files.isEmpty())
        showingErrors([&] { model_.addMixFile(files.first()); });
}

void TFormTest::mixBtnRemoveFileClick()
{
    showingErrors([this] { model_.mixBtnRemoveFileClick(); });
}

void TFormTest::cmd_merge_destClick()
{
    if (saveDialogFileName_.isEmpty())
        saveDialogFileName_ = QStringLiteral("output.pdf");
    const QString chosen = dialogs().savePdfFile(this, saveDialogFileName_);
    if (chosen.isEmpty())
        return;
    saveDialogFileName_ = chosen;
    model_.merge_destination_filename = chosen;
    shellStateChanged();
}

void TFormTest::cmd_split_destClick()
{
    const QString start = model_.split_destination_folder.isEmpty() ? QDir::currentPath() : model_.split_destination_folder;
    const QString chosen = dialogs().chooseFolder(this, start);
    if (!chosen.isEmpty())
        model_.setSplitDestinationChosen(chosen);
}

void TFormTest::cmd_mix_destClick()
{
    const QString start = model_.mix_destination_folder.isEmpty() ? QDir::currentPath() : model_.mix_destination_folder;
    const QString chosen = dialogs().chooseFolder(this, start);
    if (!chosen.isEmpty())
        model_.setMixDestinationChosen(chosen);
}

// ---- Links, settings button, update notice

void TFormTest::link_websiteLinkClick()
{
    ShellOpen(link_website->address());
}

void TFormTest::LinkLabel1LinkClick()
{
    ShellOpen(LinkLabel1->address());
}

void TFormTest::setSettingsButtonLocked(bool locked)
{
    // Called whenever a password was just stored, so whatever the store now holds is known.
    _outputPasswordTrouble = PasswordTrouble::None;
    settingsButtonLocked_ = locked;
    showProtectionState();
}

void TFormTest::settingsWritten()
{
    if (_outputPasswordTrouble == PasswordTrouble::SettingsFileDamaged
        || _outputPasswordTrouble == PasswordTrouble::SettingsFileOfOtherVersion) {
        // The write has set the damaged file aside: the refusal now names the copy.
        ReadRegistryValue(HKEY_CURRENT_USER_ROOT, RegistryKeyPath, QStringLiteral("outputPdfPassword"));
        if (outputPdfPasswordTrouble() != PasswordTrouble::None)
            _outputPasswordTrouble = outputPdfPasswordTrouble();
    }
    showProtectionState();
}

void TFormTest::showProtectionState()
{
    if (_outputPasswordTrouble == PasswordTrouble::None) {
        const QString tip = ownText(OwnTexts::TipProtectDocuments);
        settingsButton->setIcon((settingsButtonLocked_ ? glyphLocked : glyphUnlocked)->icon());
        settingsButton->setToolTip(tip);
        settingsButton->setAccessibleName(tip);
        settingsButton->setAccessibleDescription(QString());
        return;
    }
    // The reason is the jobs' refusal itself, so the two never tell different stories.
    const QString heading = ownText(OwnTexts::TipPasswordUnreadable);
    const QString reason = passwordTroubleReason(_outputPasswordTrouble);
    settingsButton->setIcon(glyphPasswordTrouble->icon());
    // Rich text, so that the long reason wraps instead of running across the screen.
    settingsButton->setToolTip(QStringLiteral("<p>%1</p><p>%2</p>").arg(heading.toHtmlEscaped(), reason.toHtmlEscaped()));
    settingsButton->setAccessibleName(heading);
    settingsButton->setAccessibleDescription(reason);
}

void TFormTest::setSettingsDialog(QWidget* dialog, std::function<void()> showModal)
{
    settingsDialog_ = dialog;
    showSettingsDialog_ = std::move(showModal);
}

void TFormTest::settingsButtonClick()
{
    if (settingsDialog_ && showSettingsDialog_)
        showingErrors(showSettingsDialog_);
}

void TFormTest::labelUpdateClick()
{
    _updateNotice.labelUpdateClick();
}

void TFormTest::_initUpdateCheck()
{
    _updateChecker.initUpdateCheck(
        registryValueText(ReadRegistryValue(HKEY_CURRENT_USER_ROOT, RegistryKeyPath, QStringLiteral("checkForUpdates"))));
}

void TFormTest::showUpdateNotice()
{
    _updateNotice.showUpdateNotice();
}

// ---- Errors

void TFormTest::showingErrors(const std::function<void()>& action)
{
    try {
        action();
    } catch (const FolioweaveError& error) {
        showError(error.message());
    } catch (const std::exception& error) {
        showError(QString::fromLocal8Bit(error.what()));
    }
}

void TFormTest::showError(const QString& text)
{
    prompts().showError(text);
}

void TFormTest::showMessage(const QString& text)
{
    prompts().showMessage(text);
}

void TFormTest::writeSetting(const QString& valueName, const QString& text)
{
    showingErrors([&] { WriteRegistryValue(HKEY_CURRENT_USER_ROOT, RegistryKeyPath, valueName, text, rdtString); });
}

void TFormTest::rememberSetting(const QString& valueName, const QString& text)
{
    showingErrors([&] { WriteRegistryValueIfSound(HKEY_CURRENT_USER_ROOT, RegistryKeyPath, valueName, text, rdtString); });
}

// ---- Wiring

void TFormTest::connectHandlers()
{
    const auto click = [this](QAbstractButton* button, void (TFormTest::*handler)()) {
        connect(button, &QAbstractButton::clicked, this, [this, handler] { (this->*handler)(); });
    };
    click(splitBtnAddFile, &TFormTest::splitBtnAddFileClick);
    click(splitBtnRemoveFile, &TFormTest::splitBtnRemoveFileClick);
    click(mergeBtnAddFile, &TFormTest::mergeBtnAddFileClick);
    click(mergeBtnRemoveFile, &TFormTest::mergeBtnRemoveFileClick);
    click(mergeBtnMoveUp, &TFormTest::mergeBtnMoveUpClick);
    click(mergeBtnMoveDown, &TFormTest::mergeBtnMoveDownClick);
    click(mixBtnAddFile, &TFormTest::mixBtnAddFileClick);
    click(mixBtnRemoveFile, &TFormTest::mixBtnRemoveFileClick);
    click(cmd_merge_dest, &TFormTest::cmd_merge_destClick);
    click(cmd_split_dest, &TFormTest::cmd_split_destClick);
    click(cmd_mix_dest, &TFormTest::cmd_mix_destClick);
    click(cmd_merge, &TFormTest::cmd_mergeClick);
    click(cmd_split_run, &TFormTest::cmd_split_runClick);
    click(cmd_mix_run, &TFormTest::cmd_mix_runClick);
    click(settingsButton, &TFormTest::settingsButtonClick);
    click(glyphLocked, &TFormTest::settingsButtonClick);
    click(glyphUnlocked, &TFormTest::settingsButtonClick);

    connect(link_website, &LinkLabel::linkClicked, this, [this] { link_websiteLinkClick(); });
    connect(LinkLabel1, &LinkLabel::linkClicked, this, [this] { LinkLabel1LinkClick(); });
    connect(labelUpdate, &LinkLabel::linkClicked, this, [this] { labelUpdateClick(); });

    // Only a pick by the user runs the change handler, not a selection made by the code.
    connect(language_selector, &QComboBox::activated, this, [this] { language_selectorChange(); });
    connect(engine, &QComboBox::currentTextChanged, this, [this](const QString& text) { model_.engineText = text; });

    // A cell becoming current selects its row.
    const auto selectCell = [this](QTableWidget* target, void (ShellModel::*handler)(int, int)) {
        connect(target, &QTableWidget::currentCellChanged, this, [this, handler](int row, int column, int, int) {
            if (row >= 0)
                (model_.*handler)(column, row + 1);
        });
        // A click on the cell that is current already (an empty row clicked before a
        // file was added) selects too.
        connect(target, &QTableWidget::cellPressed, this,
                [this, handler](int row, int column) { (model_.*handler)(column, row + 1); });
    };
    selectCell(SplitStringGrid, &ShellModel::SplitStringGridSelectCell);
    selectCell(MergeStringGrid, &ShellModel::MergeStringGridSelectCell);
    selectCell(MixStringGrid, &ShellModel::MixStringGridSelectCell);

    // What the user types or picks in the destination fields goes to the model.
    connect(split_base_filename, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.split_base_filename = text; });
    connect(mix_base_filename, &QLineEdit::textEdited, this, [this](const QString& text) { model_.mix_base_filename = text; });
    connect(split_dest_source, &QRadioButton::toggled, this, [this](bool on) { model_.split_dest_source = on; });
    connect(mix_dest_source, &QRadioButton::toggled, this, [this](bool on) { model_.mix_dest_source = on; });

    // A number typed into a rule's edit selects that rule (an emptied edit does not).
    const auto selectsRule = [this](QLineEdit* edit, QRadioButton* rule) {
        connect(edit, &QLineEdit::textChanged, this, [rule](const QString& text) {
            if (!text.isEmpty())
                rule->setChecked(true);
        });
    };
    selectsRule(split_method1_input1, r_split_method1);
    selectsRule(split_method2_input1, r_split_method2);
    selectsRule(split_method3_input1, r_split_method3);
    selectsRule(split_method3_input2, r_split_method3);
    selectsRule(split_method4_input1, r_split_method4);
    selectsRule(split_method4_input2, r_split_method4);
    selectsRule(mix_doc1_method1_input1, r_mix1_method1);
    selectsRule(mix_doc1_method1_input2, r_mix1_method1);
    selectsRule(mix_doc1_method2_input1, r_mix1_method2);
    selectsRule(mix_doc1_method2_input2, r_mix1_method2);
    selectsRule(mix_doc2_method1_input1, r_mix2_method1);
    selectsRule(mix_doc2_method1_input2, r_mix2_method1);
    selectsRule(mix_doc2_method2_input1, r_mix2_method2);
    selectsRule(mix_doc2_method2_input2, r_mix2_method2);

    // The update notice shows itself through labelUpdate.
    _updateNotice.setTranslation([this](const QString& key) { return _getTranslation(key); });
    _updateNotice.setNoticeSink([this](bool visible, const QString& caption) {
        if (visible)
            labelUpdate->setText(caption);
        labelUpdate->setVisible(visible);
    });
    _updateNotice.setAddressOpener([](const QString& address) { return ShellOpen(address); });
}
