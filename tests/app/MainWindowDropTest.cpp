// Files dropped on the real window, routed by the active page, and what the grids
// then show.

#include "FormTestSupport.h"

#include "app/FileGrid.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QUrl>

namespace {

// Sends real drag and drop events to the form and then compares two things: the model, which holds
// the data, and the grids, which show it.
class DropTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        createForm();
    }

    // The caller owns the result and must keep it alive while events point to it, since a drag or
    // drop event holds only a plain pointer.
    static std::unique_ptr<QMimeData> filesMime(const QStringList& files)
    {
        auto mime = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& file : files)
            urls << QUrl::fromLocalFile(file);
        mime->setUrls(urls);
        // The paths are given as text too, so an edit that accepted drops would have something to
        // insert. That gives the test with the edit its meaning.
        mime->setText(files.join(QLatin1Char('\n')));
        return mime;
    }

    // Drops the files on the window as the desktop would, and lets the window handle them.
    bool drop(const QStringList& files, QWidget* onto = nullptr)
    {
        // Without a widget of its own to aim at, the drop goes to the window itself.
        QWidget* target = onto ? onto : form.get();
        const auto mime = filesMime(files);
        const QPointF at(10, 10);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        // A refused enter ends the attempt, as on a desktop, where no drop follows it. The result
        // is false both for this and for a drop that was not accepted.
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &dropped);
        // Lets anything the window has queued run before the test looks at the result.
        QCoreApplication::processEvents();
        return dropped.isAccepted();
    }

    void showPage(QWidget* page) { form->PageControl1->setCurrentWidget(page); }

    // Takes the column before the row. Rows count from 1 for the first file, and column 0 holds
    // the number of the row.
    QString cell(QTableWidget* grid, int column, int row) const { return FileGrid::cellText(grid, column, row); }

    QString translation(const char* key) const { return form->_getTranslation(QString::fromLatin1(key)); }
};

TEST_F(DropTest, MergePageTakesPdfNamesInAnyCaseAndNamesTheOneThatIsNot)
{
    const QString upper = makePdf(path("Upper.PDF"), 2, QStringLiteral("U"));
    const QString lower = makePdf(path("lower.pdf"), 3, QStringLiteral("L"));
    const QString text = path("notes.txt");
    // The file really exists, so it is refused for its extension. A missing file would be passed
    // over without a message, as the split page test shows.
    QFile(text).open(QIODevice::WriteOnly);
    showPage(form->TabMerge);

    // The file that is not a PDF lies between the two others, to show that it neither stops the
    // drop nor leaves a gap: lower.pdf lands in row 2.
    ASSERT_TRUE(drop({upper, text, lower}));

    EXPECT_EQ(form->model()._merge_files_count, 2);
    // The whole list is compared, so this also proves that the extension in capitals brought no
    // message.
    EXPECT_EQ(prompts.messages(), QStringList{translation("MsgErrExtension") + QLatin1Char(' ') + text});
    QTableWidget* grid = form->MergeStringGrid;
    EXPECT_EQ(cell(grid, 0, 1), QStringLiteral("1"));
    EXPECT_EQ(cell(grid, 1, 1), QStringLiteral("Upper.PDF"));
    EXPECT_EQ(cell(grid, 2, 1), dir.path() + QLatin1Char('/'));
    EXPECT_EQ(cell(grid, 3, 1), QStringLiteral("2"));
    EXPECT_EQ(cell(grid, 0, 2), QStringLiteral("2"));
    EXPECT_EQ(cell(grid, 1, 2), QStringLiteral("lower.pdf"));
    EXPECT_EQ(cell(grid, 3, 2), QStringLiteral("3"));
    EXPECT_EQ(cell(grid, 0, 3), QString()) << "an empty row shows no number";
    EXPECT_EQ(form->merge_destination_filename->text(), dir.path() + QStringLiteral("/output.pdf"));
}

TEST_F(DropTest, AboutPageRefusesTheDropWithOneMessage)
{
    const QString a = makePdf(path("a.pdf"), 1);
    const QString b = makePdf(path("b.pdf"), 1);
    showPage(form->TabAbout);
    // Three files are dropped, one of them neither a PDF nor present, and still a single message
    // comes: the page is refused as a whole and not file by file.
    ASSERT_TRUE(drop({a, b, path("c.txt")}));
    EXPECT_EQ(prompts.messages(), QStringList{translation("MsgErrTab")});
    EXPECT_EQ(form->model()._split_files_count + form->model()._merge_files_count + form->model()._mix_files_count, 0);
}

TEST_F(DropTest, SplitPageKeepsTheLastOfThreeFilesAndSkipsMissingNamesQuietly)
{
    const QString a = makePdf(path("a.pdf"), 1);
    const QString b = makePdf(path("b.pdf"), 1);
    const QString c = makePdf(path("Report.PDF"), 4);
    showPage(form->TabSplit);
    // The split list holds one file, so a gives way to b and b to Report.PDF. Neither the
    // replacing nor the missing name brings a message.
    ASSERT_TRUE(drop({a, path("gone.pdf"), b, c}));
    EXPECT_TRUE(prompts.events.isEmpty()) << prompts.events.join('\n').toStdString();
    EXPECT_EQ(form->model()._split_files_count, 1);
    EXPECT_EQ(cell(form->SplitStringGrid, 1, 1), QStringLiteral("Report.PDF"));
    // The fields follow the file that stayed: its name without the extension plus an underscore,
    // and its folder with a closing slash.
    EXPECT_EQ(form->split_base_filename->text(), QStringLiteral("Report_"));
    EXPECT_EQ(form->split_destination_folder->text(), dir.path() + QLatin1Char('/'));
    // The list is full with one file. A drop can still replace it, but the button cannot add
    // another.
    EXPECT_FALSE(form->splitBtnAddFile->isEnabled());
}

TEST_F(DropTest, MixPageFillsBothRowsAndDisablesItsAddButton)
{
    const QString a = makePdf(path("base.pdf"), 4, QStringLiteral("A"));
    QDir().mkpath(path("other"));
    // The second file lies in another folder to tell two rules apart: the base name comes from the
    // first file, the destination folder from the last.
    const QString b = makePdf(path("other/second.pdf"), 2, QStringLiteral("B"));
    showPage(form->TabMix);
    ASSERT_TRUE(drop({a, b}));
    EXPECT_EQ(form->model()._mix_files_count, 2);
    EXPECT_EQ(cell(form->MixStringGrid, 1, 1), QStringLiteral("base.pdf"));
    EXPECT_EQ(cell(form->MixStringGrid, 1, 2), QStringLiteral("second.pdf"));
    EXPECT_EQ(form->mix_base_filename->text(), QStringLiteral("base_"));
    EXPECT_EQ(form->mix_destination_folder->text(), path("other") + QLatin1Char('/')) << "the folder of the file added last";
    EXPECT_FALSE(form->mixBtnAddFile->isEnabled());

    // A third file dropped on the full list is refused with a message; the two stay.
    const QString c = makePdf(path("third.pdf"), 1);
    ASSERT_TRUE(drop({c}));
    EXPECT_EQ(form->model()._mix_files_count, 2);
    // One message in all, so the first drop of two files brought none.
    EXPECT_EQ(prompts.messages().size(), 1);
    // Reads the model and not the grid, since a value stored past the second row might not show
    // there.
    EXPECT_EQ(form->model()._mix_list.cell(1, 3), QString()) << "nothing is stored past the second row";
    EXPECT_EQ(cell(form->MixStringGrid, 1, 2), QStringLiteral("second.pdf"));
}

TEST_F(DropTest, EncryptedFileShowsOneStarPerPasswordCharacter)
{
    FixtureSpec fixture;
    fixture.pages = 3;
    fixture.encryption = FixtureEncryption::Aes256;
    // Four characters, so the grid has to show four stars.
    fixture.userPassword = QStringLiteral("abcd");
    fixture.ownerPassword = QStringLiteral("owner-abcd");
    const QString locked = makePdf(path("locked.pdf"), fixture);
    prompts.passwords << QStringLiteral("abcd");
    showPage(form->TabMerge);
    ASSERT_TRUE(drop({locked}));
    EXPECT_EQ(form->model()._merge_files_count, 1);
    EXPECT_EQ(cell(form->MergeStringGrid, 4, 1), QStringLiteral("****"));
    // The page count of a locked file is known only once the password has opened it.
    EXPECT_EQ(cell(form->MergeStringGrid, 3, 1), QStringLiteral("3"));
    // The model keeps the password itself, as the jobs need it to open the file; only the grid
    // turns it into stars.
    EXPECT_EQ(form->model()._merge_list.cell(4, 1), QStringLiteral("abcd"));
    // Goes through all five columns, from the row number to the password, in case the text turns
    // up in another one.
    for (int column = 0; column < 5; ++column)
        EXPECT_FALSE(cell(form->MergeStringGrid, column, 1).contains(QStringLiteral("abcd"))) << "the password is never shown";
}

TEST_F(DropTest, MergeGridGrowsBeyondItsSevenRowsAndNumbersEveryFile)
{
    // The names carry their position, f1.pdf to f9.pdf, so that the loop below can check the
    // number and the order of each row together.
    QStringList files;
    for (int i = 1; i <= 9; ++i)
        files << makePdf(path(QStringLiteral("f%1.pdf").arg(i)), 1);
    showPage(form->TabMerge);
    ASSERT_TRUE(drop(files));
    EXPECT_EQ(form->model()._merge_files_count, 9);
    EXPECT_GE(form->MergeStringGrid->rowCount(), 9);
    for (int row = 1; row <= 9; ++row) {
        EXPECT_EQ(cell(form->MergeStringGrid, 0, row), QString::number(row));
        EXPECT_EQ(cell(form->MergeStringGrid, 1, row), QStringLiteral("f%1.pdf").arg(row));
    }
}

TEST_F(DropTest, FilesDroppedOnAnEditGoToTheWindowNotIntoTheEdit)
{
    const QString a = makePdf(path("a.pdf"), 1);
    showPage(form->TabSplit);
    EXPECT_FALSE(form->split_base_filename->acceptDrops());
    // The edit does not take the drop, so it travels up to the window.
    ASSERT_TRUE(drop({a}, form->split_base_filename));
    EXPECT_EQ(form->split_base_filename->text(), QStringLiteral("a_"));
}

TEST_F(DropTest, OnlyLocalFilesAreAcceptedAsADrop)
{
    QMimeData textOnly;
    // The text looks like a path to a PDF, but the data holds no URL, and text alone must not
    // count as a file.
    textOnly.setText(QStringLiteral("/some/file.pdf"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &textOnly, Qt::LeftButton, Qt::NoModifier);
    // Starts the event as not accepted, so that isAccepted() can become true only through the
    // window.
    enter.ignore();
    QCoreApplication::sendEvent(form.get(), &enter);
    EXPECT_FALSE(enter.isAccepted());

    QMimeData remote;
    // This data does hold a URL with a PDF name, but not one of a local file.
    remote.setUrls({QUrl(QStringLiteral("https://example.org/file.pdf"))});
    QDragEnterEvent remoteEnter(QPoint(5, 5), Qt::CopyAction, &remote, Qt::LeftButton, Qt::NoModifier);
    remoteEnter.ignore();
    QCoreApplication::sendEvent(form.get(), &remoteEnter);
    EXPECT_FALSE(remoteEnter.isAccepted());
}

}  // namespace
