// The job pages driven through their buttons: the Add and Browse dialogs, the checks
// before a run, the files written (read back page by page), and errors shown.

#include "FormTestSupport.h"

#include "app/FileGrid.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>

namespace {

// Drives the form through its buttons. File and folder choices are queued in dialogs before the
// click that takes them, prompts records what the window says, and the files written are read back
// by the labels on their pages.
class JobsTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        createForm();
    }

    QString translation(const char* key) const { return form->_getTranslation(QString::fromLatin1(key)); }

    void addMergeFiles(const QStringList& files)
    {
        // The whole list is one answer, so a single click adds all the files in this order.
        dialogs.openAnswers << files;
        form->mergeBtnAddFile->click();
    }

    QStringList mergeGridNames() const
    {
        QStringList names;
        // Stops at the model's count, so empty rows of the grid do not appear as empty names.
        for (int row = 1; row <= form->model()._merge_files_count; ++row)
            names << FileGrid::cellText(form->MergeStringGrid, 1, row);
        return names;
    }
};

TEST_F(JobsTest, MergeButtonWritesTheListedFilesInOrderToTheChosenOutput)
{
    // The letter labels the pages A1, A2 and so on, so the output shows which page of which file
    // landed where.
    const QString a = makePdf(path("a.pdf"), 3, QStringLiteral("A"));
    const QString b = makePdf(path("b.pdf"), 2, QStringLiteral("B"));
    addMergeFiles({a, b});
    EXPECT_EQ(dialogs.calls, QStringList{QStringLiteral("open multiple")});
    // Adding the files has already proposed an output, output.pdf in their folder, before a name
    // is chosen.
    EXPECT_EQ(form->merge_destination_filename->text(), path("output.pdf"));

    const QString out = path("joined.pdf");
    dialogs.saveAnswers << out;
    form->cmd_merge_dest->click();
    EXPECT_EQ(dialogs.calls.last(), QStringLiteral("save output.pdf")) << "the dialog starts with output.pdf";
    EXPECT_EQ(form->merge_destination_filename->text(), out);
    // No answer is queued for this second click, which the scripted dialog treats as a cancel.
    form->cmd_merge_dest->click();  // cancelled: keeps the choice, and the dialog kept the last name
    EXPECT_EQ(dialogs.calls.last(), QStringLiteral("save ") + out);
    EXPECT_EQ(form->merge_destination_filename->text(), out);

    form->cmd_merge->click();
    EXPECT_TRUE(prompts.errors().isEmpty()) << prompts.errors().join('\n').toStdString();
    ASSERT_EQ(prompts.messages().size(), 1);
    // Only the start is compared, because the page count follows it.
    EXPECT_TRUE(prompts.messages().first().startsWith(translation("MsgMergeDone")));
    EXPECT_EQ(pageLabels(out), (QStringList{"A1", "A2", "A3", "B1", "B2"}));
    // The exit code of qpdf is 0 for no findings and 3 for warnings only; 2, for errors, fails the
    // test.
    const int check = qpdfCheck(out);
    EXPECT_TRUE(check == 0 || check == 3) << "qpdf --check: " << check;  // warnings allowed
}

TEST_F(JobsTest, MoveDownCarriesTheSelectionAndTheMergedOrderFollowsTheGrid)
{
    const QString a = makePdf(path("a.pdf"), 1, QStringLiteral("A"));
    const QString b = makePdf(path("b.pdf"), 1, QStringLiteral("B"));
    const QString c = makePdf(path("c.pdf"), 1, QStringLiteral("C"));
    addMergeFiles({a, b, c});

    // The widget counts its rows from 0, the model from 1, so widget row 1 is b.pdf in model row
    // 2.
    form->MergeStringGrid->setCurrentCell(1, 1);  // grid row 2
    EXPECT_EQ(form->model()._merge_selected_row, 2);
    form->mergeBtnMoveDown->click();
    EXPECT_EQ(mergeGridNames(), (QStringList{"a.pdf", "c.pdf", "b.pdf"}));
    // The moved file stays selected: from a, b, c the step down gives a, c, b, and the selection
    // goes from 2 to 3 with b. Setting the current cell must not count as a new selection that
    // raises it again.
    EXPECT_EQ(form->model()._merge_selected_row, 3) << "raised once, not again by the moved cell";
    EXPECT_EQ(form->MergeStringGrid->currentRow(), 2);
    // Two steps up take b from row 3 over row 2 to row 1: a, c, b becomes a, b, c and then b, a,
    // c.
    form->mergeBtnMoveUp->click();
    form->mergeBtnMoveUp->click();
    EXPECT_EQ(mergeGridNames(), (QStringList{"b.pdf", "a.pdf", "c.pdf"}));
    EXPECT_EQ(form->model()._merge_selected_row, 1);
    form->mergeBtnMoveUp->click();  // row 1 does not move
    EXPECT_EQ(form->model()._merge_selected_row, 1);

    // The merge reads the list as it was reordered, so its pages follow the grid and not the order
    // of adding.
    form->cmd_merge->click();
    EXPECT_EQ(pageLabels(path("output.pdf")), (QStringList{"B1", "A1", "C1"}));
}

TEST_F(JobsTest, SelectingBelowTheLastFileSelectsItAndRemoveTakesItAway)
{
    addMergeFiles({makePdf(path("a.pdf"), 1), makePdf(path("b.pdf"), 1), makePdf(path("c.pdf"), 1)});
    // Widget row 5 is model row 6, well past the three files, so the selection is lowered to 3.
    form->MergeStringGrid->setCurrentCell(5, 0);  // an empty row
    EXPECT_EQ(form->model()._merge_selected_row, 3);
    EXPECT_EQ(form->MergeStringGrid->currentRow(), 2) << "the current cell moves to the last file";
    form->mergeBtnRemoveFile->click();
    EXPECT_EQ(mergeGridNames(), (QStringList{"a.pdf", "b.pdf"}));
    // The row that c.pdf left is blanked and keeps no old name.
    EXPECT_EQ(FileGrid::cellText(form->MergeStringGrid, 1, 3), QString());
    // The selection went from 3 to 2 with the first removal, so this click takes b.pdf without a
    // new choice.
    form->mergeBtnRemoveFile->click();  // the selection, lowered to the last file, removes from the end
    EXPECT_EQ(mergeGridNames(), QStringList{"a.pdf"});
}

TEST_F(JobsTest, SplitButtonChecksItsInputsBeforeRunning)
{
    // Nothing is listed yet, so the missing file is reported and no other message comes.
    form->cmd_split_run->click();
    EXPECT_EQ(prompts.messages(), QStringList{translation("MsgSplitAddFile")});

    prompts.events.clear();
    // Chosen before the file is added, because adding a file fills in its own folder otherwise.
    // With this option the field stays empty, which the second check then finds.
    form->split_dest_other->click();  // a new folder, not chosen yet
    dialogs.openAnswers << QStringList{makePdf(path("doc.pdf"), 2)};
    form->splitBtnAddFile->click();
    EXPECT_EQ(dialogs.calls.last(), QStringLiteral("open single"));
    EXPECT_EQ(form->model()._split_files_count, 1);
    EXPECT_EQ(form->split_destination_folder->text(), QString());
    form->cmd_split_run->click();
    // Compared with a fixed English text and not with a translated one.
    EXPECT_EQ(prompts.messages(), QStringList{QStringLiteral("You did not enter a valid destination folder!")});
    EXPECT_FALSE(QFileInfo::exists(path("doc_1.pdf")));
}

TEST_F(JobsTest, SplitButtonWritesNumberedFilesByTheChosenRuleAndHidesItsProgressBar)
{
    dialogs.openAnswers << QStringList{makePdf(path("report.pdf"), 12, QStringLiteral("R"))};
    form->splitBtnAddFile->click();
    QDir().mkpath(path("parts"));
    // The answer has no closing slash; the field shows the folder with one.
    dialogs.folderAnswers << path("parts");
    form->cmd_split_dest->click();
    // The dialog opens in the folder the field held before, which is that of the file just added.
    EXPECT_EQ(dialogs.calls.last(), QStringLiteral("folder ") + dir.path() + QLatin1Char('/'));
    EXPECT_TRUE(form->split_dest_other->isChecked());
    EXPECT_EQ(form->split_destination_folder->text(), path("parts") + QLatin1Char('/'));

    // setText() raises textChanged but not textEdited, so it is a change of the text as such that
    // selects the method.
    form->split_method3_input1->setText(QStringLiteral("5"));  // typing selects "Every group of"
    form->split_method3_input2->setText(QStringLiteral("2"));
    EXPECT_TRUE(form->r_split_method3->isChecked());
    form->cmd_split_run->click();

    EXPECT_TRUE(prompts.errors().isEmpty()) << prompts.errors().join('\n').toStdString();
    EXPECT_EQ(prompts.messages(), QStringList{translation("MsgSplitDone")});
    // Groups of 5 pages starting at page 2: the first runs from 2 to 2 + 5 - 1 = 6, the second
    // from 7 to 11. With 12 pages the file number has two digits; the three-page document in the
    // next test gives doc_1.pdf.
    EXPECT_EQ(pageLabels(path("parts/report_01.pdf")), labelRange(QStringLiteral("R"), 2, 6));
    EXPECT_EQ(pageLabels(path("parts/report_02.pdf")), labelRange(QStringLiteral("R"), 7, 11));
    EXPECT_TRUE(form->ProgressBarSplit->isHidden());
    // The bar is set back to 0 as well as hidden, so the next run starts with an empty one.
    EXPECT_EQ(form->ProgressBarSplit->value(), 0);
}

TEST_F(JobsTest, AnEmptiedNumberEndsTheSplitWithTheErrorShownAndTheNextRunWorks)
{
    dialogs.openAnswers << QStringList{makePdf(path("doc.pdf"), 3, QStringLiteral("D"))};
    form->splitBtnAddFile->click();
    // An empty field cannot be read as a number, and this comes out only after the run has begun,
    // as an error and not as one of the messages of the input checks.
    form->split_method1_input1->clear();
    form->cmd_split_run->click();
    ASSERT_EQ(prompts.errors().size(), 1) << prompts.events.join('\n').toStdString();
    EXPECT_TRUE(prompts.errors().first().contains(QStringLiteral("is not a valid integer value")));
    // The failure must hide the bar just as a finished run does.
    EXPECT_TRUE(form->ProgressBarSplit->isHidden());

    // Clears the error of the first run, or the check for no errors below would still find it.
    prompts.events.clear();
    form->split_method1_input1->setText(QStringLiteral("2"));
    form->cmd_split_run->click();
    EXPECT_TRUE(prompts.errors().isEmpty()) << prompts.errors().join('\n').toStdString();
    // Groups of 2 pages out of 3: the first file takes pages 1 and 2, the last one the single page
    // left over.
    EXPECT_EQ(pageLabels(path("doc_1.pdf")), (QStringList{"D1", "D2"}));
    EXPECT_EQ(pageLabels(path("doc_2.pdf")), QStringList{"D3"});
}

TEST_F(JobsTest, MixButtonNeedsTwoFilesThenInterleavesThem)
{
    dialogs.openAnswers << QStringList{makePdf(path("a.pdf"), 4, QStringLiteral("A"))};
    form->mixBtnAddFile->click();
    // With one file listed the run is refused by a message, and the list stays as it is, so the
    // second file can simply be added to it.
    form->cmd_mix_run->click();
    EXPECT_EQ(prompts.messages(), QStringList{translation("MsgErrMixAdd2files")});

    prompts.events.clear();
    dialogs.openAnswers << QStringList{makePdf(path("b.pdf"), 4, QStringLiteral("B"))};
    form->mixBtnAddFile->click();
    EXPECT_FALSE(form->mixBtnAddFile->isEnabled());
    // Two pages of the first document and one of the second go into each output: A1, A2, B1 and
    // then A3, A4, B2. The outputs are named after the first file, a.pdf.
    form->mix_doc1_method1_input1->setText(QStringLiteral("2"));
    form->mix_doc2_method1_input1->setText(QStringLiteral("1"));
    form->cmd_mix_run->click();
    EXPECT_TRUE(prompts.errors().isEmpty()) << prompts.errors().join('\n').toStdString();
    EXPECT_EQ(prompts.messages(), QStringList{translation("MsgMixDone")});
    EXPECT_EQ(pageLabels(path("a_1.pdf")), (QStringList{"A1", "A2", "B1"}));
    EXPECT_EQ(pageLabels(path("a_2.pdf")), (QStringList{"A3", "A4", "B2"}));
    EXPECT_TRUE(form->ProgressBarMix->isHidden());
}

TEST_F(JobsTest, OutputsTakeThePasswordOfTheWindow)
{
    // The inputs are not encrypted, so the lock on the output can come only from this password.
    form->_outputPdfPassword = QStringLiteral("pw-1234");
    addMergeFiles({makePdf(path("a.pdf"), 1, QStringLiteral("A")), makePdf(path("b.pdf"), 1, QStringLiteral("B"))});
    form->cmd_merge->click();
    EXPECT_TRUE(prompts.errors().isEmpty()) << prompts.errors().join('\n').toStdString();
    // A page count of -1 means that the file could not be opened without a password; the next line
    // reads it with the right one.
    EXPECT_EQ(qpdfPageCount(path("output.pdf")), -1) << "locked without the password";
    EXPECT_EQ(pageLabels(path("output.pdf"), QStringLiteral("pw-1234")), (QStringList{"A1", "B1"}));
}

TEST_F(JobsTest, AFailingMergeIsShownByTheErrorDisplayAndLeavesTheWindowWorking)
{
    addMergeFiles({makePdf(path("a.pdf"), 1, QStringLiteral("A")), makePdf(path("b.pdf"), 1, QStringLiteral("B"))});
    // The dialog hands over the path as it is, so the missing folder is noticed only when the
    // merge writes.
    dialogs.saveAnswers << path("no-such-folder/out.pdf");
    form->cmd_merge_dest->click();
    form->cmd_merge->click();
    EXPECT_EQ(prompts.errors().size(), 1) << prompts.events.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("no-such-folder/out.pdf")));

    prompts.events.clear();
    // The files are not added again: the failed merge must have left its list whole, and a new
    // destination is enough to repeat it.
    dialogs.saveAnswers << path("out.pdf");
    form->cmd_merge_dest->click();
    form->cmd_merge->click();
    EXPECT_TRUE(prompts.errors().isEmpty()) << prompts.errors().join('\n').toStdString();
    EXPECT_EQ(pageLabels(path("out.pdf")), (QStringList{"A1", "B1"}));
}

TEST_F(JobsTest, TheOtherEngineIsTakenForAnyOtherSelectorText)
{
    // Changing the index from code is enough for the model to take over the selector's new text.
    form->engine->setCurrentIndex(1);
    EXPECT_EQ(form->model().engineText, QStringLiteral("pdfsharp"));
    addMergeFiles({makePdf(path("a.pdf"), 2, QStringLiteral("A")), makePdf(path("b.pdf"), 1, QStringLiteral("B"))});
    form->cmd_merge->click();
    EXPECT_TRUE(prompts.errors().isEmpty()) << prompts.errors().join('\n').toStdString();
    // The pages must come in the same order as with the first engine.
    EXPECT_EQ(pageLabels(path("output.pdf")), (QStringList{"A1", "A2", "B1"}));
}

}  // namespace
