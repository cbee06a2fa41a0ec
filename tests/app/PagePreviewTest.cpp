// The previews as a user meets them: the pages of a listed file drawn as numbered
// thumbnails (a protected file with the password it was listed with, a file gone
// bad with the reason on its placeholder), and the files a job will write, kept up
// to date while its rule is edited. Drawing runs on a thread of its own: every
// wait is for the pictures to arrive, never for a time.

#include "FormTestSupport.h"
#include "app/PagePreview.h"
#include "localisation/OwnTexts.h"

#include <QLabel>
#include <QTableWidget>
#include <QToolButton>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

#include <csignal>
#include <sys/types.h>

namespace {

// Drives the page preview of the real window: pages of listed files, planned outputs of split, mix
// and merge, and what happens when the drawing process dies or hangs. A test lists a file, clicks
// a button that opens the preview, and then reads captions, pictures and failures from the
// preview's model. Asking the model for a page hands it to the PageRenderer, whose separate
// process answers later through the event loop, so results are polled with this limit. The tests
// with signals work on that process directly.
constexpr int Patience = 30000;  // ms: generous, the machine may be busy

class PagePreviewTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        createForm();
    }

    // The window has no preview until pages or a plan are first shown, so call this after such a
    // click. The EXPECT records a null pointer but does not stop the dereference that follows.
    PagePreview& preview()
    {
        EXPECT_NE(form->pagePreview(), nullptr);
        return *form->pagePreview();
    }
    QModelIndex item(int row) { return preview().model().index(row); }
    PageFailure failureOf(int row)
    {
        return static_cast<PageFailure>(preview().model().data(item(row), PageThumbnailModel::FailureRole).toInt());
    }
    // Asks for the picture as the view does, then waits until it is drawn or failed.
    bool drawn(int row)
    {
        // Reading FinishedRole also requests the page, which stopWhileDrawing() relies on: the
        // first poll starts the drawing, the later ones wait for it. The role turns true for a
        // failure too, so true alone does not mean a picture; failureOf() tells the two apart.
        return QTest::qWaitFor([&] { return preview().model().data(item(row), PageThumbnailModel::FinishedRole).toBool(); },
                               Patience);
    }
    static int darkPixels(const QImage& image)
    {
        int dark = 0;
        // Each comparison adds 0 or 1, so the sum is the number of pixels darker than grey 100. On
        // a light sheet that is the ink of a label or a message.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 100;
        return dark;
    }
    QStringList outputTexts()
    {
        QStringList texts;
        for (int i = 0; i < preview().outputs()->count(); ++i)
            texts << preview().outputs()->item(i)->text();
        return texts;
    }
    QStringList captions()
    {
        // In a plan the model's rows include a heading for each output file, so the captions mix
        // file names with page numbers and the row of a page is shifted by the headings before it.
        QStringList texts;
        for (int row = 0; row < preview().model().rowCount(); ++row)
            texts << preview().model().data(item(row), Qt::DisplayRole).toString();
        return texts;
    }
    // Holds the drawing program still, then asks for the page of `row`: the program
    // has it and cannot answer, whatever is done to it next.
    void stopWhileDrawing(int row)
    {
        PageRenderer& renderer = preview().renderer();
        // The renderer has to be idle first. Otherwise the process could be halted over some other
        // page, and the page asked for below would merely wait in the queue.
        ASSERT_TRUE(QTest::qWaitFor([&] { return renderer.pendingCount() == 0 && !renderer.drawing(); }, Patience));
        ASSERT_GT(renderer.processId(), 0);
        // SIGSTOP cannot be caught or ignored. The process stays alive but frozen, so neither an
        // answer nor its end is noticed until it is killed or the time limit runs out.
        ASSERT_EQ(::kill(pid_t(renderer.processId()), SIGSTOP), 0);
        // This read is what sends the request. It also fails if the page had been drawn before, in
        // which case nothing would be in work to interrupt.
        ASSERT_FALSE(preview().model().data(item(row), PageThumbnailModel::FinishedRole).toBool());
        ASSERT_TRUE(renderer.drawing());
    }
    QString toolTip(int row) { return preview().model().data(item(row), Qt::ToolTipRole).toString(); }
    void addSplitFile(const QString& file)
    {
        dialogs.openAnswers << QStringList{file};
        form->splitBtnAddFile->click();
        // The count is 1 on a second call as well: a newly added file takes the place of the one
        // on the Split list, as the test with other.pdf shows.
        ASSERT_EQ(form->model()._split_files_count, 1);
    }
};

TEST_F(PagePreviewTest, ShowsTheNumberedPagesOfTheListedFileDrawnByQtPdf)
{
    addSplitFile(makePdf(path("doc.pdf"), 3, QStringLiteral("D")));
    form->splitBtnShowPages->click();
    ASSERT_TRUE(preview().isVisible());
    EXPECT_EQ(preview().windowTitle(), QStringLiteral("Pages of doc.pdf"));
    EXPECT_EQ(captions(), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(preview().model().data(item(1), Qt::AccessibleTextRole).toString(), QStringLiteral("Page 2"));
    for (int row = 0; row < 3; ++row) {
        ASSERT_TRUE(drawn(row)) << row;
        EXPECT_EQ(failureOf(row), PageFailure::None);
        const QImage picture = preview().model().data(item(row), Qt::DecorationRole).value<QImage>();
        // The longer side fills the thumbnail's side length, so the check holds for upright and
        // wide pages alike.
        EXPECT_EQ(std::max(picture.width(), picture.height()), PageRenderer::ThumbnailSide);
        EXPECT_GT(darkPixels(picture), 0) << "the page's label is drawn";
    }
    EXPECT_TRUE(prompts.events.isEmpty()) << prompts.events.join('\n').toStdString();
}

TEST_F(PagePreviewTest, AProtectedFileOpensWithThePasswordItWasListedWith)
{
    FixtureSpec locked;
    locked.pages = 2;
    locked.encryption = FixtureEncryption::Aes256;
    locked.userPassword = QStringLiteral("pw");
    locked.ownerPassword = QStringLiteral("pw-owner");
    dialogs.openAnswers << QStringList{makePdf(path("locked.pdf"), locked)};
    // Answers the one question asked while the file is being listed. The events are cleared after
    // that, so the empty list at the end shows that drawing did not ask again.
    prompts.passwords << QStringLiteral("pw");
    form->PageControl1->setCurrentWidget(form->TabMerge);
    form->mergeBtnAddFile->click();
    ASSERT_EQ(form->model()._merge_files_count, 1);
    prompts.events.clear();

    // Emits the grid's signal directly for row 0, column 1, so no screen position has to be worked
    // out.
    Q_EMIT form->MergeStringGrid->cellDoubleClicked(0, 1);  // a double-click on the row
    ASSERT_TRUE(preview().isVisible());
    ASSERT_TRUE(drawn(0));
    ASSERT_TRUE(drawn(1));
    EXPECT_EQ(failureOf(0), PageFailure::None);
    EXPECT_EQ(failureOf(1), PageFailure::None);
    EXPECT_TRUE(prompts.events.isEmpty()) << "asks nothing again: " << prompts.events.join('\n').toStdString();
}

TEST_F(PagePreviewTest, AFileGoneBadShowsItsReasonOnThePlaceholderAndTheWindowGoesOn)
{
    const QString file = makePdf(path("doc.pdf"), 2);
    addSplitFile(file);
    {
        // The inner scope closes the file, so the new bytes are on disk before the preview opens
        // it. The listing took place earlier, and the preview still offers both pages although the
        // file no longer has any.
        QFile damaged(file);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write("not a PDF file at all");
    }
    form->splitBtnShowPages->click();
    ASSERT_TRUE(drawn(0));
    EXPECT_EQ(failureOf(0), PageFailure::Damaged);
    EXPECT_TRUE(
        preview().model().data(item(0), Qt::ToolTipRole).toString().endsWith(OwnTexts::english(OwnTexts::MsgPageDamaged)));
    // A failed page still has a picture, the placeholder, so a null image would mean that nothing
    // is shown in its place.
    EXPECT_FALSE(preview().model().data(item(0), Qt::DecorationRole).value<QImage>().isNull());

    QFile::remove(file);
    form->splitBtnShowPages->click();  // shown again: tried again
    ASSERT_TRUE(drawn(1));
    EXPECT_EQ(failureOf(1), PageFailure::FileMissing);
}

TEST_F(PagePreviewTest, AFileCutShortShowsPlaceholdersForThePagesItLost)
{
    const QString file = makePdf(path("doc.pdf"), 6, QStringLiteral("Cut"));
    addSplitFile(file);
    {
        QFile cut(file);
        ASSERT_TRUE(cut.open(QIODevice::ReadWrite));
        // Keeps the first third of the bytes. Just the last page is checked for its failure; the
        // pages before it have to finish, whether or not the rest of the file still lets them be
        // drawn.
        ASSERT_TRUE(cut.resize(cut.size() / 3));  // as a copy broken off would be
    }
    form->splitBtnShowPages->click();
    for (int row = 0; row < 6; ++row)
        ASSERT_TRUE(drawn(row)) << row;
    EXPECT_EQ(failureOf(5), PageFailure::Damaged);
    EXPECT_TRUE(toolTip(5).endsWith(OwnTexts::english(OwnTexts::MsgPageDamaged)));
    EXPECT_FALSE(preview().model().data(item(5), Qt::DecorationRole).value<QImage>().isNull());
    EXPECT_TRUE(preview().isVisible());
    EXPECT_TRUE(prompts.events.isEmpty()) << prompts.events.join('\n').toStdString();
}

TEST_F(PagePreviewTest, AThousandsOfPagesFileDrawsOnlyWhatIsShown)
{
    addSplitFile(makePdf(path("long.pdf"), 2000));
    form->splitBtnShowPages->click();
    // Pages are drawn on the renderer's thread and announced through the event loop,
    // which has not run yet: the spy sees every page the view asked for.
    QSignalSpy drawnPages(&preview().renderer(), &PageRenderer::pageReady);
    const auto pageDrawn = [&](int page) {
        // The second argument of pageReady is the page number counted from 1, while the model's
        // rows count from 0.
        return std::any_of(drawnPages.cbegin(), drawnPages.cend(),
                           [page](const QList<QVariant>& signal) { return signal.at(1).toInt() == page; });
    };
    QListView* view = preview().pages();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview()));
    EXPECT_EQ(preview().model().rowCount(), 2000);
    QCoreApplication::processEvents();
    // Waiting for an empty queue as well as for page 1 means that everything the view asked for
    // has been dealt with before the far page is looked up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageDrawn(1) && preview().renderer().pendingCount() == 0; }, Patience));
    // The first page shown is drawn; one far below is not asked for yet.
    PageFailure failure = PageFailure::None;
    // Pictures are looked up by source and page number. The source is built from the same path and
    // the empty password the file was listed with, so that it names the same entry.
    EXPECT_FALSE(preview().renderer().page(PageSource::of(path("long.pdf"), QString()), 1, &failure).isNull());
    EXPECT_TRUE(preview().renderer().page(PageSource::of(path("long.pdf"), QString()), 1500, &failure).isNull());

    view->scrollToBottom();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_End);  // the keyboard reaches the last page
    // Row 1999 is page 2000, the number looked up in the renderer below.
    EXPECT_EQ(view->currentIndex().row(), 1999);
    QCoreApplication::processEvents();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !preview().renderer().page(PageSource::of(path("long.pdf"), QString()), 2000).isNull(); }, Patience));
}

TEST_F(PagePreviewTest, AnotherFileShownDropsThePagesNotDrawnYet)
{
    const QString longFile = makePdf(path("long.pdf"), 300);
    const QString shortFile = makePdf(path("short.pdf"), 2);
    dialogs.openAnswers << QStringList{longFile, shortFile};
    form->mergeBtnAddFile->click();
    ASSERT_EQ(form->model()._merge_files_count, 2);
    Q_EMIT form->MergeStringGrid->cellDoubleClicked(0, 1);
    // Each read of DecorationRole requests a picture, so this fills the queue with far more pages
    // than can be drawn before the next line runs.
    for (int row = 0; row < 300; ++row)  // as a view scrolled through them all would
        preview().model().data(item(row), Qt::DecorationRole);
    Q_EMIT form->MergeStringGrid->cellDoubleClicked(1, 1);
    // Read straight after the switch, with no waiting in between, so 0 means that the waiting
    // pages of the long file were dropped rather than drawn.
    EXPECT_EQ(preview().renderer().pendingCount(), 0);
    EXPECT_EQ(preview().model().rowCount(), 2);
    ASSERT_TRUE(drawn(0));
    ASSERT_TRUE(drawn(1));
    EXPECT_EQ(failureOf(1), PageFailure::None);
}

TEST_F(PagePreviewTest, TheSplitPlanFollowsTheRuleAsItIsEdited)
{
    addSplitFile(makePdf(path("report.pdf"), 12, QStringLiteral("R")));
    // Semicolons separate files and commas separate ranges within one: 1-4 and 6 make 5 pages, 5
    // and 6 make 2, and 12 makes 1.
    form->split_method2_input1->setText(QStringLiteral("1-4,6;5,6;12"));
    form->splitBtnShowPlan->click();
    ASSERT_TRUE(preview().isVisible());
    EXPECT_EQ(preview().windowTitle(), QStringLiteral("Files this job will write"));
    // The numbers have two digits because the source has 12 pages, although there are only three
    // files. The 6-page source further down gives report_1, and the 2000-page one long_0001.
    EXPECT_EQ(outputTexts(), (QStringList{"report_01.pdf (pages: 5)", "report_02.pdf (pages: 2)", "report_03.pdf (pages: 1)"}));
    // Every file at once, each under its name with its pages in order.
    EXPECT_EQ(captions(), (QStringList{"report_01.pdf (pages: 5)", "1", "2", "3", "4", "6", "report_02.pdf (pages: 2)", "5", "6",
                                       "report_03.pdf (pages: 1)", "12"}));
    preview().outputs()->setCurrentRow(1);  // the list beside goes to a file's pages
    // Row 0 is the first heading and rows 1 to 5 its pages, so the heading of the second file is
    // row 6.
    EXPECT_EQ(preview().pages()->currentIndex().row(), 6);
    EXPECT_TRUE(preview().messages()->isHidden());

    // Five groups now: the empty one between the two semicolons becomes a fourth file without
    // pages, while 9-2 runs backwards, is reported and gives no file.
    form->split_method2_input1->setText(QStringLiteral("1-4,6;5,6;12;;9-2"));
    EXPECT_EQ(outputTexts(), (QStringList{"report_01.pdf (pages: 5)", "report_02.pdf (pages: 2)", "report_03.pdf (pages: 1)",
                                          "report_04.pdf (empty file)"}));
    // The first two files take 6 and 3 rows with their headings, so the third one starts at row 9.
    EXPECT_EQ(captions().mid(9), (QStringList{"report_03.pdf (pages: 1)", "12", "report_04.pdf (empty file)"}))
        << "the empty group is a file without pages";
    EXPECT_EQ(preview().outputs()->currentRow(), 1) << "the edited plan stays on the file shown";
    EXPECT_FALSE(preview().messages()->isHidden());
    EXPECT_EQ(preview().messages()->text(), QStringLiteral("The following page range is invalid and was skipped: 9-2"));

    form->split_method1_input1->setText(QStringLiteral("5"));  // selects "Into files of"
    // Twelve pages in files of five give 5, 5 and 2. The two full files take 6 rows each, which
    // puts the third heading at row 12 in the next check.
    EXPECT_EQ(outputTexts(), (QStringList{"report_01.pdf (pages: 5)", "report_02.pdf (pages: 5)", "report_03.pdf (pages: 2)"}));
    EXPECT_EQ(captions().mid(12), (QStringList{"report_03.pdf (pages: 2)", "11", "12"}));
    form->split_method1_input1->clear();
    EXPECT_TRUE(outputTexts().isEmpty());
    EXPECT_EQ(preview().model().rowCount(), 0);
    // The message quotes the field's text, which is empty here, hence the two quotation marks with
    // nothing between them. The old plan is cleared instead of staying beside an invalid rule.
    EXPECT_EQ(preview().messages()->text(), QStringLiteral("'' is not a valid integer value"));

    // The job writes what the plan showed, preview open or not.
    form->split_method1_input1->setText(QStringLiteral("5"));
    // Runs the job with the same rule as the plan above, then reads the first and last files back:
    // pages 1 to 5 and pages 11 to 12.
    form->cmd_split_run->click();
    EXPECT_EQ(pageLabels(path("report_01.pdf")), labelRange(QStringLiteral("R"), 1, 5));
    EXPECT_EQ(pageLabels(path("report_03.pdf")), labelRange(QStringLiteral("R"), 11, 12));
}

TEST_F(PagePreviewTest, ThePlanIsWalkedByKeyboardAndFollowsTheList)
{
    addSplitFile(makePdf(path("report.pdf"), 6, QStringLiteral("R")));
    form->split_method1_input1->setText(QStringLiteral("4"));
    form->splitBtnShowPlan->click();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview()));
    QListWidget* outputs = preview().outputs();
    QListView* view = preview().pages();
    outputs->setFocus();
    EXPECT_EQ(captions(), (QStringList{"report_1.pdf (pages: 4)", "1", "2", "3", "4", "report_2.pdf (pages: 2)", "5", "6"}));
    // Each name heads a line of its own, its pages after it.
    EXPECT_GE(view->visualRect(item(5)).top(), view->visualRect(item(4)).bottom());
    EXPECT_GE(view->visualRect(item(6)).top(), view->visualRect(item(5)).bottom());
    // The first page after each heading starts at the same left edge, so a heading does not push
    // its pages along the line.
    EXPECT_EQ(view->visualRect(item(6)).left(), view->visualRect(item(1)).left());
    QTest::keyClick(outputs, Qt::Key_Down);
    // The Down key in the list moves the pages view to row 5, the second heading, and the view's
    // accessible name changes to that file.
    EXPECT_EQ(view->currentIndex().row(), 5);
    EXPECT_EQ(preview().pages()->accessibleName(), QStringLiteral("report_2.pdf (pages: 2)"));
    QTest::keyClick(outputs, Qt::Key_Tab);
    EXPECT_TRUE(preview().pages()->hasFocus()) << "Tab goes on to the pages";
    QTest::keyClick(view, Qt::Key_Home);  // the list follows the pages walked through
    EXPECT_EQ(outputs->currentRow(), 0);
    EXPECT_EQ(preview().pages()->accessibleName(), QStringLiteral("report_1.pdf (pages: 4)"));
    QTest::keyClick(view, Qt::Key_End);
    // Row 7 is page 6, the last of the second file, so the list has to move on to its row 1.
    EXPECT_EQ(view->currentIndex().row(), 7);
    EXPECT_EQ(outputs->currentRow(), 1);

    form->splitBtnRemoveFile->click();
    EXPECT_TRUE(outputTexts().isEmpty()) << "the file taken off the list takes its plan along";
}

TEST_F(PagePreviewTest, AFileReplacedUnderItsNameIsDrawnAnew)
{
    const QString file = makePdf(path("doc.pdf"), 1, QStringLiteral("First"));
    addSplitFile(file);
    form->splitBtnShowPages->click();
    ASSERT_TRUE(drawn(0));
    const QImage before = preview().model().data(item(0), Qt::DecorationRole).value<QImage>();
    makePdf(file, 1, QStringLiteral("Second page, longer label"));  // another size, whatever the clock says
    // Showing the same name again must notice that the content changed. A picture kept from the
    // first file would make both images equal.
    form->splitBtnShowPages->click();
    ASSERT_TRUE(drawn(0));
    const QImage after = preview().model().data(item(0), Qt::DecorationRole).value<QImage>();
    EXPECT_NE(before, after);
}

TEST_F(PagePreviewTest, TheMixPlanCyclesBAndTheMergePlanTakesEveryPage)
{
    dialogs.openAnswers << QStringList{makePdf(path("a.pdf"), 4, QStringLiteral("A"))};
    form->mixBtnAddFile->click();
    dialogs.openAnswers << QStringList{makePdf(path("b.pdf"), 3, QStringLiteral("B"))};
    form->mixBtnAddFile->click();
    form->mix_doc1_method1_input1->setText(QStringLiteral("2"));
    form->mix_doc2_method1_input1->setText(QStringLiteral("2"));
    form->mixBtnShowPlan->click();
    EXPECT_EQ(outputTexts(), (QStringList{"a_1.pdf (pages: 4)", "a_2.pdf (pages: 3)"}));
    // Each turn takes two pages from each document and becomes one file. A has four pages, so
    // there are two turns; B has three, so the second turn finds only B 3 left.
    EXPECT_EQ(captions(),
              (QStringList{"a_1.pdf (pages: 4)", "A 1", "A 2", "B 1", "B 2", "a_2.pdf (pages: 3)", "A 3", "A 4", "B 3"}));

    dialogs.openAnswers << QStringList{path("a.pdf"), path("b.pdf")};
    form->mergeBtnAddFile->click();
    form->mergeBtnShowPlan->click();
    ASSERT_EQ(preview().outputs()->count(), 1);
    // The heading is skipped. The other captions give the file's place in the list and then the
    // page in that file: four rows for a.pdf and three for b.pdf.
    EXPECT_EQ(captions().mid(1), (QStringList{"1: 1", "1: 2", "1: 3", "1: 4", "2: 1", "2: 2", "2: 3"}));
    EXPECT_TRUE(preview().model().data(item(0), PageThumbnailModel::HeaderRole).toBool());
}

TEST_F(PagePreviewTest, TheButtonsLieInFreeRoomOfTheirPages)
{
    showForm();  // the pages take their size from the tab control
    // Each page is brought forward once and its events processed, so that it has its final size
    // before positions are measured.
    for (QWidget* page : {form->TabSplit, form->TabMerge, form->TabMix}) {
        form->PageControl1->setCurrentWidget(page);
        QCoreApplication::processEvents();
    }
    for (QPushButton* button : {form->splitBtnShowPages, form->splitBtnShowPlan, form->mergeBtnShowPages, form->mergeBtnShowPlan,
                                form->mixBtnShowPages, form->mixBtnShowPlan}) {
        QWidget* parent = button->parentWidget();
        EXPECT_TRUE(parent->rect().contains(button->geometry())) << button->objectName().toStdString();
        // geometry() is relative to the parent, so only direct children of the same parent can be
        // compared with the button.
        for (QWidget* other : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // A hidden progress bar may share the button's place. Other hidden widgets still count
            // as taking up room.
            if (other == button || (other->isHidden() && other->objectName().startsWith(QStringLiteral("ProgressBar"))))
                continue;
            EXPECT_FALSE(other->geometry().intersects(button->geometry()))
                << button->objectName().toStdString() << " covers " << other->objectName().toStdString();
        }
    }
}

TEST_F(PagePreviewTest, TheButtonsSpeakTheWindowsLanguageAndAskForAFileFirst)
{
    EXPECT_EQ(form->splitBtnShowPages->text(), OwnTexts::english(OwnTexts::TipShowPages));
    EXPECT_EQ(form->mixBtnShowPlan->accessibleName(), OwnTexts::english(OwnTexts::TipShowPlan));
    form->applyLanguage(QStringLiteral("German"));
    EXPECT_EQ(form->splitBtnShowPages->text(), QStringLiteral("Seiten der ausgewählten Datei zeigen"));
    form->splitBtnShowPlan->click();
    // With no file listed the click gives this message and nothing else: the null pointer checked
    // next shows that no preview was created.
    EXPECT_EQ(prompts.messages(), QStringList{QStringLiteral("Fügen Sie zuerst eine Datei zur Liste hinzu.")});
    EXPECT_EQ(form->pagePreview(), nullptr);

    addSplitFile(makePdf(path("Jahres bericht.pdf"), 1));
    form->splitBtnShowPages->click();
    EXPECT_EQ(preview().windowTitle(), QStringLiteral("Seiten von Jahres bericht.pdf"));
    form->applyLanguage(QStringLiteral("English"));
    // The open preview is translated in place, title and page names alike, while the file name in
    // the title stays as it is.
    EXPECT_EQ(preview().windowTitle(), QStringLiteral("Pages of Jahres bericht.pdf"));
    EXPECT_EQ(preview().model().data(item(0), Qt::AccessibleTextRole).toString(), QStringLiteral("Page 1"));
}

TEST_F(PagePreviewTest, TheDrawingProgramKilledMidPageLeavesAPlaceholderAndTheNextPagesDrawn)
{
    // Sixty pages leave the last ones beyond those the view asks for by itself. stopWhileDrawing()
    // asserts that its page is not finished yet.
    addSplitFile(makePdf(path("long.pdf"), 60));
    form->splitBtnShowPages->click();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview()));
    ASSERT_TRUE(drawn(0));
    // Kept so that the process drawing the later pages can be told apart from the one killed here.
    const qint64 first = preview().renderer().processId();
    stopWhileDrawing(59);
    // SIGKILL also ends a process that is stopped, so the page it was holding stays without an
    // answer.
    ASSERT_EQ(::kill(pid_t(first), SIGKILL), 0);
    ASSERT_TRUE(drawn(59));
    EXPECT_EQ(failureOf(59), PageFailure::RendererStopped);
    EXPECT_EQ(toolTip(59), QStringLiteral("Page 60: ") + OwnTexts::english(OwnTexts::MsgPageRendererStopped));
    EXPECT_TRUE(OwnTexts::english(OwnTexts::MsgPageRendererStopped).startsWith(QStringLiteral("The page could not be drawn: ")));
    const QImage placeholder = preview().model().data(item(59), Qt::DecorationRole).value<QImage>();
    EXPECT_GT(darkPixels(placeholder), 0) << "the reason is written on the sheet";
    EXPECT_TRUE(preview().isVisible());

    // A new program draws the next pages; the one that failed is not asked again by itself.
    ASSERT_TRUE(drawn(58));
    EXPECT_EQ(failureOf(58), PageFailure::None);
    EXPECT_NE(preview().renderer().processId(), first);
    // Drawing page 59 with the new process has not changed the result of page 60; its failure is
    // kept.
    EXPECT_EQ(failureOf(59), PageFailure::RendererStopped);
    EXPECT_TRUE(prompts.events.isEmpty()) << prompts.events.join('\n').toStdString();
}

TEST_F(PagePreviewTest, AFileThatStopsTheDrawingProgramTwiceIsNotTriedPageAfterPage)
{
    addSplitFile(makePdf(path("long.pdf"), 60));
    form->splitBtnShowPages->click();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview()));
    ASSERT_TRUE(drawn(0));
    PageRenderer& renderer = preview().renderer();

    stopWhileDrawing(59);
    ASSERT_EQ(::kill(pid_t(renderer.processId()), SIGKILL), 0);
    ASSERT_TRUE(drawn(59));
    EXPECT_EQ(failureOf(59), PageFailure::RendererStopped);

    // Once more, as a program that hangs: it is given up on and stopped.
    ASSERT_TRUE(drawn(50));  // a new program, for the pages after
    EXPECT_EQ(failureOf(50), PageFailure::None);
    // Shortened only now, after page 51 was drawn under the normal limit, so a slow start of the
    // new process is not taken for a hang.
    renderer.setTimeout(50);
    stopWhileDrawing(58);
    // Noted while the process is still halted; once the renderer gives up on it, processId() need
    // not name it any more.
    const qint64 hung = renderer.processId();
    ASSERT_TRUE(drawn(58));
    EXPECT_EQ(failureOf(58), PageFailure::RendererHung);
    EXPECT_EQ(toolTip(58), QStringLiteral("Page 59: ") + OwnTexts::english(OwnTexts::MsgPageRendererHung));
    // Signal 0 delivers nothing and only tests whether the process exists. A result other than 0
    // means it is gone, not just abandoned in its stopped state.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(pid_t(hung), 0) != 0; }, Patience)) << "the hung program is ended";

    // Twice is enough: the file's other pages are not sent to a program again.
    renderer.setTimeout(PageRenderer::DefaultTimeoutMs);
    // The normal limit is back, so the failure of this page comes from the count of two stops and
    // not from the short timeout.
    EXPECT_TRUE(drawn(57));
    EXPECT_EQ(failureOf(57), PageFailure::RendererGaveUp);
    EXPECT_EQ(toolTip(57), QStringLiteral("Page 58: ") + OwnTexts::english(OwnTexts::MsgPageRendererGaveUp));
    // Not drawing and nothing waiting: the page was refused without being handed to a process.
    EXPECT_FALSE(renderer.drawing());
    EXPECT_EQ(renderer.pendingCount(), 0);

    // Another file is drawn as ever.
    addSplitFile(makePdf(path("other.pdf"), 2));
    // The stops are counted for the file, not for the renderer as a whole, so a page of the new
    // file is drawn even though long.pdf was given up.
    Q_EMIT form->SplitStringGrid->cellDoubleClicked(0, 1);
    ASSERT_TRUE(drawn(1));
    EXPECT_EQ(failureOf(1), PageFailure::None);
}

TEST_F(PagePreviewTest, ThePasswordReachesTheDrawingProgramOnlyThroughItsPipe)
{
    const QString secret = QStringLiteral("s3cret-phrase-42");
    FixtureSpec locked;
    locked.pages = 3;
    locked.encryption = FixtureEncryption::Aes256;
    locked.userPassword = secret;
    locked.ownerPassword = secret + QStringLiteral("-owner");
    dialogs.openAnswers << QStringList{makePdf(path("locked.pdf"), locked)};
    prompts.passwords << secret;
    addSplitFile(path("locked.pdf"));
    prompts.events.clear();
    form->splitBtnShowPages->click();
    // A page of the protected file has to be drawn first. That proves the password did reach the
    // process whose command line and environment are searched below.
    ASSERT_TRUE(drawn(2));
    EXPECT_EQ(failureOf(2), PageFailure::None);
    EXPECT_TRUE(prompts.events.isEmpty()) << prompts.events.join('\n').toStdString();
    const QString proc = QStringLiteral("/proc/") + QString::number(preview().renderer().processId());
    for (const QString& part : {QStringLiteral("/cmdline"), QStringLiteral("/environ")}) {
        QFile file(proc + part);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << part.toStdString();
        const QByteArray bytes = file.readAll();
        // Empty contents would make the search for the password succeed without having looked at
        // anything.
        EXPECT_FALSE(bytes.isEmpty()) << part.toStdString();
        EXPECT_FALSE(bytes.contains(secret.toUtf8())) << part.toStdString();
    }
}

TEST_F(PagePreviewTest, APlanOfThousandsOfFilesDrawsOnlyThePagesShown)
{
    addSplitFile(makePdf(path("long.pdf"), 2000));
    form->split_method1_input1->setText(QStringLiteral("1"));  // a file of every page
    form->splitBtnShowPlan->click();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview()));
    ASSERT_EQ(preview().outputs()->count(), 2000);
    // Each of the 2000 files has a heading and one page, so headings lie on even rows and pages on
    // odd ones.
    ASSERT_EQ(preview().model().rowCount(), 4000);
    PageRenderer& renderer = preview().renderer();
    QSignalSpy drawnPages(&renderer, &PageRenderer::pageReady);
    const auto pageDrawn = [&](int page) {
        return std::any_of(drawnPages.cbegin(), drawnPages.cend(),
                           [page](const QList<QVariant>& signal) { return signal.at(1).toInt() == page; });
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageDrawn(1) && renderer.pendingCount() == 0 && !renderer.drawing(); }, Patience));
    EXPECT_FALSE(pageDrawn(1500)) << "a file far below is not drawn before it is shown";

    // List row 1499 is the file holding page 1500, because each file has exactly one page.
    preview().outputs()->setCurrentRow(1499);  // the list beside goes there
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageDrawn(1500); }, Patience));

    // The rule edited: the pages still waiting are dropped.
    for (int row = 1; row < 4000; row += 2)
        preview().model().data(item(row), Qt::DecorationRole);
    // The loop before this line asked for the picture on each odd row, that is for the pages and
    // not the headings, which leaves a queue to be dropped.
    EXPECT_GT(renderer.pendingCount(), 0);
    form->split_method1_input1->setText(QStringLiteral("1000"));
    // Read right after the rule changed, without turning the event loop, so the queue was emptied
    // by the new plan and not by drawing.
    EXPECT_EQ(renderer.pendingCount(), 0);
    EXPECT_EQ(outputTexts(), (QStringList{"long_0001.pdf (pages: 1000)", "long_0002.pdf (pages: 1000)"}));
}

}  // namespace
