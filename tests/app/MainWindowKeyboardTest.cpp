// The window as a keyboard, screen-reader and mouse-wheel user meets it: Tab through
// the controls past the file grids, the arrows inside a grid, the highlighted row
// that Remove acts on, the picture buttons' names, and the language drop-down that
// a wheel turn does not switch.

#include "FormTestSupport.h"

#include "app/FileGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <set>

namespace {

// Drives the real main window with synthetic key, mouse and wheel events, then checks where the
// focus, the highlight and the model's selected rows end up. SetUp creates, shows and activates
// the window for each test, as focus checks mean nothing in an inactive one. Files get in through
// the add buttons: a test first queues the answer in dialogs.openAnswers and then clicks, because
// click() runs the connected slots before it returns. Row numbers count from 1 in the helpers and
// the model, but from 0 in the Qt calls.
class KeyboardTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        createForm();
        showForm();
        QApplication::setActiveWindow(form.get());
        // A fatal failure here makes GoogleTest skip the test body, so no key is sent to a window
        // that never became active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    void addMergeFiles(int count)
    {
        QStringList files;
        for (int i = 1; i <= count; ++i)
            files << makePdf(path(QStringLiteral("m%1.pdf").arg(i)), 1);
        dialogs.openAnswers << files;
        form->mergeBtnAddFile->click();
    }

    // The grid rows (from 1) that show the highlight.
    static std::set<int> highlighted(const QTableWidget* grid)
    {
        // A selected row yields one index per selected cell; the set folds them into one row
        // number.
        std::set<int> rows;
        for (const QModelIndex& index : grid->selectionModel()->selectedIndexes())
            rows.insert(index.row() + 1);
        return rows;
    }

    static void clickRow(QTableWidget* grid, int row)
    {
        // Going through the model index works for a row without items too, which the clicks on
        // empty rows rely on. The rectangle is in viewport coordinates, so the click goes to the
        // viewport and not to the grid.
        const QRect cell = grid->visualRect(grid->model()->index(row - 1, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    }

    static void turnWheel(QWidget* widget, int notches)
    {
        const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
        // One notch is 120 units of angle delta. The sign is turned, so a positive count rolls
        // towards the user, which is the way to the next entry in a drop-down: 2 gives -240.
        QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &wheel);
    }
};

TEST_F(KeyboardTest, TabAndShiftTabLeaveEveryFileGridAndTheArrowsMoveInsideIt)
{
    addMergeFiles(3);
    dialogs.openAnswers << QStringList{makePdf(path("s.pdf"), 1)};
    form->splitBtnAddFile->click();
    const struct {
        QWidget* page;
        QTableWidget* grid;
    } pages[] = {
        {form->TabSplit, form->SplitStringGrid}, {form->TabMerge, form->MergeStringGrid}, {form->TabMix, form->MixStringGrid}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.grid->objectName().toStdString());
        // A widget on a page that is not current cannot take the focus, so the page comes first.
        form->PageControl1->setCurrentWidget(p.page);
        p.grid->setFocus(Qt::OtherFocusReason);
        // Starting in column 0 gives Right a known result, column 1, and that column then shows
        // whether Tab moved the cell.
        p.grid->setCurrentCell(0, 0);
        ASSERT_TRUE(p.grid->hasFocus());

        QTest::keyClick(p.grid, Qt::Key_Right);
        EXPECT_EQ(p.grid->currentColumn(), 1) << "the arrows move between cells";
        EXPECT_TRUE(p.grid->hasFocus());

        QTest::keyClick(p.grid, Qt::Key_Tab);
        QWidget* next = QApplication::focusWidget();
        ASSERT_NE(next, nullptr);
        EXPECT_NE(next, p.grid) << "Tab goes to the next control";
        EXPECT_EQ(p.grid->currentColumn(), 1) << "not to the next cell";

        // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, and it goes to the control
        // that Tab reached.
        QTest::keyClick(next, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_TRUE(p.grid->hasFocus()) << "Shift+Tab comes back";
        QTest::keyClick(p.grid, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_FALSE(p.grid->hasFocus()) << "and leaves it the other way";
    }
    // The arrows go down the Merge files.
    form->PageControl1->setCurrentWidget(form->TabMerge);
    form->MergeStringGrid->setFocus(Qt::OtherFocusReason);
    form->MergeStringGrid->setCurrentCell(0, 0);
    QTest::keyClick(form->MergeStringGrid, Qt::Key_Down);
    // Down leads from grid row 0 to grid row 1, which the model counts as row 2.
    EXPECT_EQ(form->model()._merge_selected_row, 2);
}

// With three files in the grid, a click on row 6 or row 4 must end on row 3. The click on row 2 in
// between moves the highlight away, so the second jump to 3 cannot be a leftover of the first.
TEST_F(KeyboardTest, AClickBelowTheLastFileHighlightsTheLastFileWhichRemoveTakes)
{
    addMergeFiles(3);
    form->PageControl1->setCurrentWidget(form->TabMerge);
    clickRow(form->MergeStringGrid, 6);  // an empty row
    EXPECT_EQ(form->model()._merge_selected_row, 3);
    EXPECT_EQ(highlighted(form->MergeStringGrid), std::set<int>{3}) << "the highlight is on the selected row";

    clickRow(form->MergeStringGrid, 2);
    EXPECT_EQ(highlighted(form->MergeStringGrid), std::set<int>{2});
    clickRow(form->MergeStringGrid, 4);
    EXPECT_EQ(highlighted(form->MergeStringGrid), std::set<int>{3});

    form->mergeBtnRemoveFile->click();
    // cellText takes the column before the row: column 1 of row 2 still holds m2.pdf, and row 3 is
    // empty once m3.pdf is gone.
    EXPECT_EQ(FileGrid::cellText(form->MergeStringGrid, 1, 2), QStringLiteral("m2.pdf"));
    EXPECT_EQ(FileGrid::cellText(form->MergeStringGrid, 1, 3), QString()) << "the highlighted file went";

    // Down from the last file stays on it.
    form->MergeStringGrid->setFocus(Qt::OtherFocusReason);
    clickRow(form->MergeStringGrid, 2);
    // Two files are left, so row 3 is empty now and the step down has to end on row 2 again.
    QTest::keyClick(form->MergeStringGrid, Qt::Key_Down);
    EXPECT_EQ(form->model()._merge_selected_row, 2);
    EXPECT_EQ(highlighted(form->MergeStringGrid), std::set<int>{2});
}

TEST_F(KeyboardTest, TheMixListHighlightsOnlyItsFiles)
{
    form->PageControl1->setCurrentWidget(form->TabMix);
    clickRow(form->MixStringGrid, 2);
    EXPECT_TRUE(highlighted(form->MixStringGrid).empty()) << "no file, no highlight";
    EXPECT_EQ(form->model()._mix_selected_row, -1);

    dialogs.openAnswers << QStringList{makePdf(path("a.pdf"), 1)};
    form->mixBtnAddFile->click();
    clickRow(form->MixStringGrid, 2);
    EXPECT_EQ(form->model()._mix_selected_row, 1);
    EXPECT_EQ(highlighted(form->MixStringGrid), std::set<int>{1});
}

// Unlike the Mix list, which shows no highlight without a file, the Split list selects its empty
// row 1.
TEST_F(KeyboardTest, TheSplitRowIsSelectableEmptyAsTheListHasOneRowOnly)
{
    form->PageControl1->setCurrentWidget(form->TabSplit);
    clickRow(form->SplitStringGrid, 1);
    EXPECT_EQ(form->model()._split_selected_row, 1);
    EXPECT_FALSE(highlighted(form->SplitStringGrid).empty());
}

// What a tooltip and a screen reader say for each picture button, by language.
struct ButtonTexts {
    // expectButtonTexts gets these by position in a braced list, and all five have the same type,
    // so a changed order compiles and mixes up the texts.
    QString add, remove, up, down, padlock;
};

void expectButtonTexts(TFormTest& form, const ButtonTexts& texts)
{
    const std::pair<QToolButton*, QString> buttons[] = {
        {form.splitBtnAddFile, texts.add},       {form.mergeBtnAddFile, texts.add},       {form.mixBtnAddFile, texts.add},
        {form.splitBtnRemoveFile, texts.remove}, {form.mergeBtnRemoveFile, texts.remove}, {form.mixBtnRemoveFile, texts.remove},
        {form.mergeBtnMoveUp, texts.up},         {form.mergeBtnMoveDown, texts.down},     {form.settingsButton, texts.padlock},
    };
    for (const auto& [button, text] : buttons) {
        EXPECT_EQ(button->toolTip(), text) << button->objectName().toStdString();
        EXPECT_EQ(button->accessibleName(), text) << button->objectName().toStdString();
    }
}

void pick(TFormTest& form, const QString& name)
{
    QComboBox* selector = form.language_selector;
    const int target = selector->findText(name);
    ASSERT_GE(target, 0) << name.toStdString();
    selector->setCurrentIndex(target);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the
    // signal is sent by hand after the index is in place.
    Q_EMIT selector->activated(target);
}

TEST_F(KeyboardTest, PictureButtonsAreNamedInTheWindowsLanguage)
{
    expectButtonTexts(*form, {"Add a PDF file", "Remove the selected file", "Move the selected file up",
                              "Move the selected file down", "Protect Documents: password and watermark"});
    pick(*form, QStringLiteral("German"));
    expectButtonTexts(*form, {QStringLiteral("PDF-Datei hinzufügen"), QStringLiteral("Ausgewählte Datei entfernen"),
                              QStringLiteral("Ausgewählte Datei nach oben verschieben"),
                              QStringLiteral("Ausgewählte Datei nach unten verschieben"),
                              QStringLiteral("Dokumente schützen: Passwort und Wasserzeichen")});
}

TEST_F(KeyboardTest, AFileWithoutTheButtonTextsGivesEnglishEvenAfterALanguageThatHadThem)
{
    form.reset();
    createForm(makeDataFolder({{"English.ini", "TabSplit=Split\n"},
                               {"Dutch.ini", "TipAddFile=Bestand toevoegen\nTipMoveUp=Omhoog\n"},
                               {"Zulu.ini", "TabSplit=Hlukanisa\n"}}));
    EXPECT_EQ(form->mergeBtnAddFile->toolTip(), QStringLiteral("Add a PDF file")) << "English.ini lacks it too";
    pick(*form, QStringLiteral("Dutch"));
    EXPECT_EQ(form->mergeBtnAddFile->toolTip(), QStringLiteral("Bestand toevoegen"));
    EXPECT_EQ(form->mergeBtnMoveUp->accessibleName(), QStringLiteral("Omhoog"));
    EXPECT_EQ(form->mergeBtnRemoveFile->toolTip(), QStringLiteral("Remove the selected file"));
    pick(*form, QStringLiteral("Zulu"));
    // Zulu.ini has neither text; Bestand toevoegen and Omhoog from the Dutch pick must not stay
    // behind.
    EXPECT_EQ(form->mergeBtnAddFile->toolTip(), QStringLiteral("Add a PDF file"));
    EXPECT_EQ(form->mergeBtnMoveUp->accessibleName(), QStringLiteral("Move the selected file up"));
}

TEST_F(KeyboardTest, TheWheelOverTheClosedLanguageListChangesNothing)
{
    QComboBox* selector = form->language_selector;
    ASSERT_GE(selector->count(), 3);
    selector->setCurrentIndex(0);
    const QString before = selector->currentText();
    const QString stored = IsolatedSettingsStore::read(QStringLiteral("Language"));
    int picks = 0;
    QObject::connect(selector, &QComboBox::activated, form.get(), [&picks] { ++picks; });
    turnWheel(selector, 1);
    turnWheel(selector, -1);
    // The first two turns could cancel each other out; this one has no counterpart, so a selector
    // that reacts would end on another entry.
    turnWheel(selector, 2);
    EXPECT_EQ(selector->currentText(), before);
    EXPECT_EQ(picks, 0);
    EXPECT_EQ(IsolatedSettingsStore::read(QStringLiteral("Language")), stored) << "no settings written";

    // The same turn does move an ordinary drop-down: the events above were real turns.
    QComboBox plain;
    plain.addItems({"a", "b", "c"});
    plain.show();
    turnWheel(&plain, 1);
    // addItems on an empty drop-down makes entry 0 current, so one notch leads to entry 1.
    EXPECT_EQ(plain.currentIndex(), 1);
}

}  // namespace
