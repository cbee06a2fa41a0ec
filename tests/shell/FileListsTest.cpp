// The three file lists: adding, removing, reordering, selecting, and the
// destination fields an added file fills in.

#include "ShellTestSupport.h"

#include <QDir>

#include <stdexcept>

namespace {

// --- table helpers -----------------------------------------------------------

TEST(FileListTable, CellOutsideTheTableIsRefused)
{
    // The column comes first and the row second. Rows run from 0 to 1000 and columns from 0 to 4;
    // one step beyond either end throws instead of reaching into a neighbouring cell.
    TFileList list;
    EXPECT_NO_THROW(list.cell(4, 1000));
    EXPECT_THROW(list.cell(1, 1001), std::out_of_range);
    EXPECT_THROW(list.cell(5, 1), std::out_of_range);
    EXPECT_THROW(list.cell(-1, 1), std::out_of_range);
    EXPECT_THROW(list.cell(1, -1), std::out_of_range);
}

TEST(FileListTable, CompactClosesGapsWithoutReordering)
{
    TFileList list;
    // Gaps at the start and in the middle, two rows next to each other, and the very last row,
    // which a loop ending one step early would miss.
    const int filled[] = {2, 5, 6, 1000};
    for (int r : filled) {
        list.cell(1, r) = QStringLiteral("f%1.pdf").arg(r);
        list.cell(2, r) = QStringLiteral("/d%1/").arg(r);
        list.cell(3, r) = QString::number(r);
        list.cell(4, r) = QStringLiteral("pw%1").arg(r);
    }
    list.cell(3, 7) = QStringLiteral("stray");  // a row is empty when its name is empty

    // Gives back a new table in which rows 2, 5, 6 and 1000 have become 1, 2, 3 and 4. All four
    // cells of a row have to move together, which is why each carries its old row number.
    const TFileList compacted = ShellModel::compactFileList(list);
    for (int i = 0; i < 4; ++i) {
        const int r = filled[i];
        EXPECT_EQ(ShellTest::row(compacted, i + 1), (QStringList{QStringLiteral("f%1.pdf").arg(r), QStringLiteral("/d%1/").arg(r),
                                                                 QString::number(r), QStringLiteral("pw%1").arg(r)}));
    }
    // Everything behind the last file must be blank in all four cells, so neither old copies of
    // moved rows nor the stray page count from row 7 may remain.
    for (int r = 5; r <= 1000; ++r)
        ASSERT_EQ(ShellTest::row(compacted, r), QStringList(4, QString())) << "row " << r;
    // Files start at row 1, so compacting must leave row 0 empty and not use it as the first free
    // place.
    for (int c = 0; c < TFileList::Columns; ++c)
        EXPECT_TRUE(compacted.cell(c, 0).isEmpty());
}

TEST(FileListTable, MaskShowsOneStarPerCharacter)
{
    // Stars are counted by character, not by storage unit: the emoji takes two UTF-16 units, so
    // with the x the string has length 3, yet it shows 2 stars.
    const struct {
        QString text;
        QString masked;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("abcd"), QStringLiteral("****")},
        {QStringLiteral("pässwörd"), QStringLiteral("********")},
        {QString::fromUtf8("\xF0\x9F\x94\x91x"), QStringLiteral("**")},  // a key emoji outside the basic plane
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShellModel::maskPassword(c.text), c.masked) << c.text.toStdString();
}

TEST(FileListTable, BaseFilenameDropsEveryPdfIgnoringCase)
{
    // The extension is removed wherever it occurs and not just at the end, and an underscore is
    // added afterwards: "my.Pdf.scan.pDf" loses both to become "my.scan" and then "my.scan_". A
    // name without the extension gets the underscore too.
    const struct {
        QString name;
        QString base;
    } cases[] = {
        {QStringLiteral("Report.PDF"), QStringLiteral("Report_")},
        {QStringLiteral("a.pdf.pdf"), QStringLiteral("a_")},
        {QStringLiteral("my.Pdf.scan.pDf"), QStringLiteral("my.scan_")},
        {QStringLiteral("plain"), QStringLiteral("plain_")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShellModel::baseFilenameFor(c.name), c.base) << c.name.toStdString();
}

TEST(FileListTable, NameAndFolderParts)
{
    EXPECT_EQ(ShellModel::namePart(QStringLiteral("/a/b/c.PDF")), QStringLiteral("c.PDF"));
    // The folder keeps its closing slash, so folder and name can be joined directly into the full
    // path. Dots in the path are resolved on the way, and a bare file name is taken relative to
    // the current directory.
    EXPECT_EQ(ShellModel::folderPart(QStringLiteral("/a/b/c.PDF")), QStringLiteral("/a/b/"));
    EXPECT_EQ(ShellModel::folderPart(QStringLiteral("/a/./x/../b/c.pdf")), QStringLiteral("/a/b/"));
    EXPECT_EQ(ShellModel::folderPart(QStringLiteral("/c.pdf")), QStringLiteral("/"));  // not "//"
    EXPECT_EQ(ShellModel::folderPart(QStringLiteral("c.pdf")), QDir::currentPath() + QLatin1Char('/'));
}

// --- Merge list --------------------------------------------------------------

using MergeList = ShellTest;

TEST_F(MergeList, AddWritesTheRowAndSetsTheOutputOnce)
{
    const QString a = pdf(QStringLiteral("a.pdf"), 3);
    const QString b = pdf(QStringLiteral("b.pdf"), 5);
    model.addMergeFile(a);
    EXPECT_EQ(model._merge_files_count, 1);
    EXPECT_EQ(row(model._merge_list, 1), (QStringList{QStringLiteral("a.pdf"), folder(), QStringLiteral("3"), QString()}));
    // The first file fills in the output path from its own folder, and the second leaves it as it
    // is.
    EXPECT_EQ(model.merge_destination_filename, folder() + QStringLiteral("output.pdf"));

    model.addMergeFile(b);
    EXPECT_EQ(model.merge_destination_filename, folder() + QStringLiteral("output.pdf"));
    // Stands for the user choosing a path; the third file must not overwrite it.
    model.merge_destination_filename = QStringLiteral("/elsewhere/chosen.pdf");  // Browse
    model.addMergeFile(pdf(QStringLiteral("c.pdf")));
    EXPECT_EQ(model.merge_destination_filename, QStringLiteral("/elsewhere/chosen.pdf"));
    EXPECT_EQ(model._merge_files_count, 3);
    EXPECT_TRUE(prompts.events.isEmpty()) << prompts.events.join(u'\n').toStdString();
    EXPECT_TRUE(view.refreshed.contains(FileListKind::Merge));

    // The sources come in list order, and joining the folder and name cells must give back the
    // very paths that were added.
    const QVector<SourceFile> sources = model.mergeSources();
    ASSERT_EQ(sources.size(), 3);
    EXPECT_EQ(sources[0].fullPath(), a);
    EXPECT_EQ(sources[1].fullPath(), b);
}

TEST_F(MergeList, RemovingTheSecondOfThreeClosesTheGap)
{
    for (const char* name : {"one.pdf", "two.pdf", "three.pdf"})
        model.addMergeFile(pdf(QString::fromLatin1(name)));
    // The arguments are column and row, so this selects two.pdf in row 2.
    model.MergeStringGridSelectCell(1, 2);
    model.mergeBtnRemoveFileClick();

    EXPECT_EQ(model._merge_files_count, 2);
    EXPECT_EQ(names(model._merge_list, 3), (QStringList{QStringLiteral("one.pdf"), QStringLiteral("three.pdf"), QString()}));
    EXPECT_EQ(row(model._merge_list, 3), QStringList(4, QString()));
    // The selection is a row number and does not follow a file: it still says 2, which now means
    // three.pdf, so pressing Remove again would take that one.
    EXPECT_EQ(model._merge_selected_row, 2);  // the selection stays
    EXPECT_EQ(model.mergeSources().size(), 2);
}

TEST_F(MergeList, MovesAtTheEndsDoNothing)
{
    for (const char* name : {"one.pdf", "two.pdf", "three.pdf"})
        model.addMergeFile(pdf(QString::fromLatin1(name)));
    const QStringList before = names(model._merge_list, 3);

    // Row 1 cannot move up and row 3 cannot move down. Neither the order nor the selected row may
    // change, and the view must not be told to select anything.
    model.MergeStringGridSelectCell(0, 1);
    model.mergeBtnMoveUpClick();
    EXPECT_EQ(model._merge_selected_row, 1);
    model.MergeStringGridSelectCell(0, 3);
    model.mergeBtnMoveDownClick();
    EXPECT_EQ(model._merge_selected_row, 3);

    EXPECT_EQ(names(model._merge_list, 3), before);
    EXPECT_TRUE(view.selections.isEmpty());
}

TEST_F(MergeList, MovedFileTakesTheSelectionWithIt)
{
    for (const char* name : {"one.pdf", "two.pdf", "three.pdf"})
        model.addMergeFile(pdf(QString::fromLatin1(name)));

    model.MergeStringGridSelectCell(2, 2);
    model.mergeBtnMoveDownClick();
    // Rows 2 and 3 have changed places, and the selection moves to 3 along with two.pdf, so
    // another move acts on the same file.
    EXPECT_EQ(names(model._merge_list, 3),
              (QStringList{QStringLiteral("one.pdf"), QStringLiteral("three.pdf"), QStringLiteral("two.pdf")}));
    EXPECT_EQ(model._merge_selected_row, 3);
    ASSERT_EQ(view.selections.size(), 1);
    EXPECT_EQ(view.selections[0].row, 3);
    // The view is told the new row and asked to take the focus, as the model changed the selection
    // and not the user.
    EXPECT_TRUE(view.selections[0].focus);

    // Two steps carry two.pdf from row 3 over row 2 to row 1: one, three, two becomes one, two,
    // three and then two, one, three. This works only because the selection follows the file after
    // each step.
    model.mergeBtnMoveUpClick();
    model.mergeBtnMoveUpClick();
    EXPECT_EQ(names(model._merge_list, 3),
              (QStringList{QStringLiteral("two.pdf"), QStringLiteral("one.pdf"), QStringLiteral("three.pdf")}));
    EXPECT_EQ(model._merge_selected_row, 1);
    // Page counts and folders travel with the names.
    EXPECT_EQ(model.mergeSources()[0].fullPath(), path(QStringLiteral("two.pdf")));
}

TEST_F(MergeList, SelectionPastTheEndAndRepeatedRemove)
{
    for (const char* name : {"one.pdf", "two.pdf", "three.pdf"})
        model.addMergeFile(pdf(QString::fromLatin1(name)));

    // Row 5 lies below the three files, so the selection is pulled back to the last one, row 3,
    // and the view is told to show that.
    model.MergeStringGridSelectCell(1, 5);
    EXPECT_EQ(model._merge_selected_row, 3);
    ASSERT_EQ(view.selections.size(), 1);
    EXPECT_EQ(view.selections[0].row, 3);

    model.mergeBtnRemoveFileClick();
    EXPECT_EQ(names(model._merge_list, 3), (QStringList{QStringLiteral("one.pdf"), QStringLiteral("two.pdf"), QString()}));
    model.mergeBtnRemoveFileClick();  // selection 3 now lies past the end: the last file goes
    EXPECT_EQ(names(model._merge_list, 2), (QStringList{QStringLiteral("one.pdf"), QString()}));
    model.mergeBtnRemoveFileClick();
    EXPECT_EQ(model._merge_files_count, 0);
    model.mergeBtnRemoveFileClick();  // empty list: nothing happens, the count stays 0
    EXPECT_EQ(model._merge_files_count, 0);
    EXPECT_EQ(row(model._merge_list, 1), QStringList(4, QString()));
}

TEST_F(MergeList, SelectionInAnEmptyListIsNotRecorded)
{
    // With no files there is no row to pull the selection back to, so it stays at -1, the value
    // for no selection.
    model.MergeStringGridSelectCell(1, 1);
    model.MixStringGridSelectCell(1, 2);
    EXPECT_EQ(model._merge_selected_row, -1);
    EXPECT_EQ(model._mix_selected_row, -1);
    // Remove and move must both cope with a selection of -1; using it as a row number would reach
    // outside the table.
    model.mergeBtnRemoveFileClick();
    model.mergeBtnMoveDownClick();
    EXPECT_EQ(model._merge_files_count, 0);
}

TEST_F(MergeList, GridGrowsWithTheFilesAndNeverShrinks)
{
    for (int i = 1; i <= 8; ++i)
        model.addMergeFile(pdf(QStringLiteral("f%1.pdf").arg(i)));
    // Eight files need nine rows, because row 0 is counted as well.
    EXPECT_EQ(model.gridRowCount(FileListKind::Merge), 9);
    // The grid grows before the file is opened, so a failed add leaves the file count at 8 but the
    // row count at 10.
    model.addMergeFile(path(QStringLiteral("missing.pdf")));  // fails, the grown row stays
    EXPECT_EQ(model._merge_files_count, 8);
    EXPECT_EQ(model.gridRowCount(FileListKind::Merge), 10);
    model.MergeStringGridSelectCell(1, 1);
    model.mergeBtnRemoveFileClick();
    // Removing a file takes no row away either, so the row count never tells how many files there
    // are; use the file count for that.
    EXPECT_EQ(model.gridRowCount(FileListKind::Merge), 10);
}

TEST_F(MergeList, FailedAddChangesNothing)
{
    model.addMergeFile(pdf(QStringLiteral("good.pdf"), 2));
    // Emptied on purpose: a good file would fill it in again, so if it stays empty, the failed add
    // did not reach that step.
    model.merge_destination_filename.clear();
    model.addMergeFile(fileWith(QStringLiteral("bad.pdf"), "not a pdf at all"));
    EXPECT_EQ(model._merge_files_count, 1);
    EXPECT_EQ(names(model._merge_list, 2), (QStringList{QStringLiteral("good.pdf"), QString()}));
    EXPECT_TRUE(model.merge_destination_filename.isEmpty());
    EXPECT_EQ(prompts.messages().size(), 2);
}

TEST_F(MergeList, FileBeyondTheCapacityIsRefusedWithoutOpeningIt)
{
    // Fills the table directly instead of adding 1000 real files. The counter does not follow from
    // the cells and has to be set by hand afterwards.
    for (int r = 1; r <= TFileList::Capacity; ++r) {
        model._merge_list.cell(1, r) = QStringLiteral("f%1.pdf").arg(r);
        model._merge_list.cell(2, r) = folder();
        model._merge_list.cell(3, r) = QStringLiteral("1");
    }
    model._merge_files_count = TFileList::Capacity;
    const TFileList before = model._merge_list;
    // Encrypted: opening it would ask a question.
    const QString extra = encryptedPdf(QStringLiteral("extra.pdf"), 1, QStringLiteral("pw"));

    // Added twice to show that the first refusal did not move the counter past the capacity; both
    // attempts give the same message, and neither asks for a password.
    model.addMergeFile(extra);
    model.addMergeFile(extra);
    EXPECT_EQ(prompts.events, (QStringList{QStringLiteral("message: Maximum number of files is 1000."),
                                           QStringLiteral("message: Maximum number of files is 1000.")}));
    EXPECT_EQ(model._merge_files_count, TFileList::Capacity);
    // Compares every row with the copy, since a file written to the wrong place could have
    // replaced any of them.
    for (int r = 1; r <= TFileList::Capacity; ++r)
        ASSERT_EQ(row(model._merge_list, r), row(before, r)) << "row " << r;
}

TEST_F(MergeList, AddToListRefusesRowsOutsideTheTable)
{
    const QString file = encryptedPdf(QStringLiteral("e.pdf"), 1, QStringLiteral("pw"));
    // The counter tells addFileToList which row to fill, so it is set straight to values without a
    // usable row: 0 and -1 lie before the first file row, 1001 and 5000 behind the last. The
    // function is called directly, without addMergeFile, and refuses with false and no message.
    for (qint32 count : {0, -1, 1001, 5000}) {
        model._merge_files_count = count;
        model._mix_files_count = count;
        EXPECT_FALSE(model.addFileToList(file, FileListKind::Merge)) << count;
        EXPECT_FALSE(model.addFileToList(file, FileListKind::Mix)) << count;
    }
    EXPECT_TRUE(prompts.events.isEmpty());  // refused before the file is opened
    // Row 0 exists in the table, so writing there for a count of 0 would not throw; only this
    // check would notice it.
    EXPECT_TRUE(model._merge_list.cell(1, 0).isEmpty());
    EXPECT_TRUE(model._mix_list.cell(1, 0).isEmpty());
}

TEST_F(MergeList, EncryptedFileKeepsItsPasswordMasked)
{
    prompts.answers << QStringLiteral("abcd");
    model.addMergeFile(encryptedPdf(QStringLiteral("locked.pdf"), 4, QStringLiteral("abcd")));
    ASSERT_EQ(model._merge_files_count, 1);
    EXPECT_EQ(row(model._merge_list, 1),
              (QStringList{QStringLiteral("locked.pdf"), folder(), QStringLiteral("4"), QStringLiteral("abcd")}));
    // The cell holds the password as typed and masking is applied only to what is shown, since the
    // merge needs the real text, as the next check proves.
    EXPECT_EQ(ShellModel::maskPassword(model._merge_list.cell(4, 1)), QStringLiteral("****"));
    EXPECT_EQ(model.mergeSources()[0].password, QStringLiteral("abcd"));
}

// --- Split list --------------------------------------------------------------

using SplitList = ShellTest;

TEST_F(SplitList, SecondAddReplacesTheFirst)
{
    model.addSplitFile(pdf(QStringLiteral("first.pdf"), 2));
    // The button is switched off after one file, but the model still accepts a further one and
    // puts it in place of the first.
    EXPECT_FALSE(model.splitBtnAddFileEnabled);
    model.addSplitFile(pdf(QStringLiteral("Second.Report.PDF"), 7));

    EXPECT_EQ(model._split_files_count, 1);
    EXPECT_EQ(model._split_selected_row, 1);
    EXPECT_EQ(row(model._split_list, 1),
              (QStringList{QStringLiteral("Second.Report.PDF"), folder(), QStringLiteral("7"), QString()}));
    EXPECT_TRUE(model._split_list.cell(1, 2).isEmpty());
    // The base name comes from the new file and keeps the dot inside it, as only the .pdf part is
    // removed.
    EXPECT_EQ(model.split_base_filename, QStringLiteral("Second.Report_"));
    EXPECT_EQ(model.split_destination_folder, folder());
    EXPECT_EQ(model.splitSource().fullPath(), path(QStringLiteral("Second.Report.PDF")));
}

TEST_F(SplitList, RemoveEmptiesAndReenablesAdd)
{
    model.addSplitFile(pdf(QStringLiteral("doc.pdf")));
    // Works without selecting a row first, because adding the file has already selected row 1.
    // Removing resets the selection to -1 and allows adding again.
    model.splitBtnRemoveFileClick();
    EXPECT_EQ(model._split_files_count, 0);
    EXPECT_EQ(model._split_selected_row, -1);
    EXPECT_TRUE(model.splitBtnAddFileEnabled);
    EXPECT_EQ(row(model._split_list, 1), QStringList(4, QString()));

    model.splitBtnRemoveFileClick();  // no selection: nothing
    model.SplitStringGridSelectCell(1, 1);
    model.splitBtnRemoveFileClick();  // the empty row: still empty, count 0
    EXPECT_EQ(model._split_files_count, 0);
}

TEST_F(SplitList, ChosenFolderIsKeptAndGetsTheSeparator)
{
    // The chosen folder gets a closing slash, and split_dest_source turns false, so the file added
    // next does not replace the choice with its own folder.
    model.setSplitDestinationChosen(QStringLiteral("/srv/out"));
    EXPECT_EQ(model.split_destination_folder, QStringLiteral("/srv/out/"));
    EXPECT_FALSE(model.split_dest_source);
    model.addSplitFile(pdf(QStringLiteral("doc.pdf")));
    EXPECT_EQ(model.split_destination_folder, QStringLiteral("/srv/out/"));

    model.setSplitDestinationChosen(QStringLiteral("/"));  // the root gets it doubled
    EXPECT_EQ(model.split_destination_folder, QStringLiteral("//"));
    model.setMixDestinationChosen(QStringLiteral("/srv/mix"));
    EXPECT_EQ(model.mix_destination_folder, QStringLiteral("/srv/mix/"));
    EXPECT_FALSE(model.mix_dest_source);
}

// --- Mix list ----------------------------------------------------------------

using MixList = ShellTest;

TEST_F(MixList, TwoFilesFillBaseNameFolderAndDisableAdd)
{
    // The second file lies in a folder of its own, so the test can tell which of the two files
    // supplies the destination folder.
    QDir(dir.path()).mkdir(QStringLiteral("second"));
    model.addMixFile(pdf(QStringLiteral("Base.pdf"), 2));
    EXPECT_TRUE(model.mixBtnAddFileEnabled);
    model.addMixFile(makePdf(path(QStringLiteral("second/other.pdf")), 3));

    EXPECT_EQ(model._mix_files_count, 2);
    EXPECT_FALSE(model.mixBtnAddFileEnabled);
    // The two fields come from different files: the base name is taken from the first and the
    // destination folder from the second.
    EXPECT_EQ(model.mix_base_filename, QStringLiteral("Base_"));
    EXPECT_EQ(model.mix_destination_folder, folder() + QStringLiteral("second/"));  // the second file's
    EXPECT_EQ(model.mixSource(1).fullPath(), path(QStringLiteral("Base.pdf")));
    EXPECT_EQ(model.mixSource(2).fullPath(), path(QStringLiteral("second/other.pdf")));
}

TEST_F(MixList, FailedInspectionKeepsCountAndAdd)
{
    model.addMixFile(pdf(QStringLiteral("Base.pdf")));
    // An empty file exists and has the right extension but fails on opening, so it takes no row,
    // and a second file can still be added.
    model.addMixFile(fileWith(QStringLiteral("empty.pdf"), QByteArray()));
    EXPECT_EQ(model._mix_files_count, 1);
    EXPECT_TRUE(model.mixBtnAddFileEnabled);
    EXPECT_TRUE(model._mix_list.cell(1, 2).isEmpty());
    EXPECT_EQ(model.mix_destination_folder, folder());
}

TEST_F(MixList, FullListRefusesAThirdFile)
{
    model.addMixFile(pdf(QStringLiteral("a.pdf")));
    model.addMixFile(pdf(QStringLiteral("b.pdf")));
    // Remembered because the refused file must not change the fields that accepted files fill in.
    const QString base = model.mix_base_filename;
    model.addMixFile(pdf(QStringLiteral("c.pdf")));

    EXPECT_EQ(prompts.events, QStringList{QStringLiteral("message: ") + ShellModel::mixListFullMessage()});
    EXPECT_EQ(model._mix_files_count, 2);
    EXPECT_EQ(names(model._mix_list, 3), (QStringList{QStringLiteral("a.pdf"), QStringLiteral("b.pdf"), QString()}));
    EXPECT_EQ(model.mix_base_filename, base);

    model.MixStringGridSelectCell(1, 2);
    model.mixBtnRemoveFileClick();
    EXPECT_TRUE(model.mixBtnAddFileEnabled);
    // Uses the bare path because the file was already created for the refused attempt above; only
    // the model turned it away.
    model.addMixFile(path(QStringLiteral("c.pdf")));
    EXPECT_EQ(names(model._mix_list, 2), (QStringList{QStringLiteral("a.pdf"), QStringLiteral("c.pdf")}));
}

TEST_F(MixList, RepeatedRemoveEmptiesFromTheEnd)
{
    model.addMixFile(pdf(QStringLiteral("a.pdf")));
    model.addMixFile(pdf(QStringLiteral("b.pdf")));
    // Row 2 stays selected through three removals of two files: the first takes b.pdf, the second
    // finds the selection past the end and takes a.pdf, and the third meets an empty list and must
    // not push the count below 0.
    model.MixStringGridSelectCell(1, 2);
    model.mixBtnRemoveFileClick();
    model.mixBtnRemoveFileClick();
    model.mixBtnRemoveFileClick();
    EXPECT_EQ(model._mix_files_count, 0);
    EXPECT_EQ(names(model._mix_list, 2), (QStringList{QString(), QString()}));
}

}  // namespace
