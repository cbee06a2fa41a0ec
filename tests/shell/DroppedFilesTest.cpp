// Files dropped on the main window: routed by the active page, filtered by
// extension and existence, one failing file never stopping the others.

#include "ShellTestSupport.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <cstdio>

namespace {

using DroppedFiles = ShellTest;

// The start of the message for a name that fails the extension test; the dropped name follows
// exactly as it was passed in, so an empty name leaves just this text.
const QString kExtensionMessage = QStringLiteral("message: Not a PDF file: ");

TEST_F(DroppedFiles, AboutPageShowsOneMessageAndAddsNothing)
{
    // The text file is only named, not created. It would fail the extension test on another page,
    // but the page is checked first, so the single message covers the whole drop.
    const QStringList names{pdf(QStringLiteral("a.pdf")), pdf(QStringLiteral("b.pdf")), path(QStringLiteral("c.txt"))};
    model.handleDroppedFiles(names, ActivePage::About);
    EXPECT_EQ(prompts.events, QStringList{QStringLiteral("message: Choose the Split, Merge or Mix page first")});
    EXPECT_EQ(model._split_files_count + model._merge_files_count + model._mix_files_count, 0);
}

TEST_F(DroppedFiles, ExtensionTestIgnoresCaseAndOtherNamesStillGoIn)
{
    const QString upper = pdf(QStringLiteral("UPPER.PDF"), 2);
    const QString text = fileWith(QStringLiteral("notes.txt"), "notes");
    const QString lower = pdf(QStringLiteral("lower.pdf"), 3);
    model.handleDroppedFiles({upper, text, lower}, ActivePage::Merge);

    // The refused file gives its message and is passed over; the files before and after it are
    // added in the order of the drop, into rows 1 and 2 without a gap.
    EXPECT_EQ(prompts.events, QStringList{kExtensionMessage + text});
    EXPECT_EQ(model._merge_files_count, 2);
    EXPECT_EQ(names(model._merge_list, 2), (QStringList{QStringLiteral("UPPER.PDF"), QStringLiteral("lower.pdf")}));
}

TEST_F(DroppedFiles, NamesThatAreNoFileAreSkippedSilently)
{
    // A folder whose name ends in .pdf passes the extension test, as does the missing file; both
    // are then dropped without a message because they are no existing file. The bare name "pdf"
    // has no dot and fails the extension test, as does the empty name.
    QDir(dir.path()).mkdir(QStringLiteral("folder.pdf"));
    const QStringList dropped{path(QStringLiteral("folder.pdf")), path(QStringLiteral("gone.pdf")),
                              pdf(QStringLiteral("real.pdf")), QStringLiteral("pdf"), QString()};
    model.handleDroppedFiles(dropped, ActivePage::Merge);
    // Only the two names that fail the extension test say anything.
    EXPECT_EQ(prompts.events, (QStringList{kExtensionMessage + QStringLiteral("pdf"), kExtensionMessage}));
    EXPECT_EQ(names(model._merge_list, 2), (QStringList{QStringLiteral("real.pdf"), QString()}));
}

TEST_F(DroppedFiles, ThreeOnTheSplitPageListOnlyTheLast)
{
    // The Split list holds one file, so each file of the drop replaces the one before it. What
    // stays is the third, with its 5 pages, and the base name follows it as well.
    model.handleDroppedFiles(
        {pdf(QStringLiteral("one.pdf")), pdf(QStringLiteral("two.pdf")), pdf(QStringLiteral("three.pdf"), 5)}, ActivePage::Split);
    EXPECT_EQ(model._split_files_count, 1);
    EXPECT_EQ(row(model._split_list, 1), (QStringList{QStringLiteral("three.pdf"), folder(), QStringLiteral("5"), QString()}));
    EXPECT_EQ(model.split_base_filename, QStringLiteral("three_"));
    EXPECT_TRUE(prompts.events.isEmpty());
}

TEST_F(DroppedFiles, FailingFileDoesNotStopTheDrop)
{
    // Has a PDF's first line but no content behind it, so it passes the name checks and fails only
    // when the engine opens it.
    const QString bad = fileWith(QStringLiteral("bad.pdf"), "%PDF-1.4\nnothing here\n");
    model.handleDroppedFiles({pdf(QStringLiteral("first.pdf")), bad, pdf(QStringLiteral("last.pdf"))}, ActivePage::Merge);
    // The failed file leaves no empty row: last.pdf moves up to row 2.
    EXPECT_EQ(names(model._merge_list, 3), (QStringList{QStringLiteral("first.pdf"), QStringLiteral("last.pdf"), QString()}));
    EXPECT_EQ(prompts.messages().size(), 2);  // the engine's text, then with the advice
}

TEST_F(DroppedFiles, DropOntoAFullMixListIsRefused)
{
    model.handleDroppedFiles(
        {pdf(QStringLiteral("a.pdf")), pdf(QStringLiteral("b.pdf")), pdf(QStringLiteral("c.pdf")), pdf(QStringLiteral("d.pdf"))},
        ActivePage::Mix);
    EXPECT_EQ(model._mix_files_count, 2);
    EXPECT_EQ(names(model._mix_list, 3), (QStringList{QStringLiteral("a.pdf"), QStringLiteral("b.pdf"), QString()}));
    // The list is full after a.pdf and b.pdf, and the drop still goes on, so c.pdf and d.pdf are
    // each refused with a message of their own.
    EXPECT_EQ(prompts.events, QStringList(2, QStringLiteral("message: ") + ShellModel::mixListFullMessage()));
    EXPECT_FALSE(model.mixBtnAddFileEnabled);
}

TEST_F(DroppedFiles, EncryptedDropAsksForItsPassword)
{
    // The answer has to be queued before the drop, since the question is asked while the drop is
    // being handled.
    prompts.answers << QStringLiteral("pw");
    model.handleDroppedFiles({encryptedPdf(QStringLiteral("locked.PDF"), 2, QStringLiteral("pw"))}, ActivePage::Mix);
    EXPECT_EQ(prompts.events,
              (QStringList{QStringLiteral("message: ") + kPdfiumPassword, passwordQuestion(QStringLiteral("locked.PDF"))}));
    // The password that opened the file is kept in the row's last cell.
    EXPECT_EQ(row(model._mix_list, 1),
              (QStringList{QStringLiteral("locked.PDF"), folder(), QStringLiteral("2"), QStringLiteral("pw")}));
}

// A dropped URL carries a file name's bytes percent-encoded, also bytes that are
// no text in the locale's encoding; such a name is refused, the others go in.
TEST_F(DroppedFiles, UrlsGoInByTheirBytesAndANameWithNoTextIsRefused)
{
    const QString plain = pdf(QStringLiteral("plain.pdf"));
    const QString unusual = pdf(QStringLiteral("\u00fcber 100%.pdf"));  // valid UTF-8, a blank and a percent sign
    // A lone 0xE9 byte is no valid UTF-8, so this name has no faithful form as a QString.
    const QByteArray latin1 = QFile::encodeName(dir.path()) + QByteArrayLiteral("/caf\xe9.pdf");
    // Renames with the C function on raw bytes, because a path passed as a QString could not carry
    // that byte unchanged.
    ASSERT_EQ(::rename(QFile::encodeName(pdf(QStringLiteral("c.pdf"))).constData(), latin1.constData()), 0);
    // Four URLs for three outcomes: the two with readable names are added, the one with the raw
    // byte is refused with a message, and the web address is left out silently because it names no
    // local file.
    const QList<QUrl> urls{QUrl::fromLocalFile(plain), QUrl(QStringLiteral("https://example.org/x.pdf")),
                           QUrl::fromEncoded("file://" + latin1.toPercentEncoding("/")), QUrl::fromLocalFile(unusual)};

    model.handleDroppedUrls(urls, ActivePage::Merge);
    const QString shown = QFile::decodeName(latin1);
    EXPECT_EQ(prompts.events,
              QStringList{QStringLiteral("message: ") + shown
                          + QStringLiteral(" is not a valid file name in this locale; rename the file or choose another name.")});
    EXPECT_EQ(names(model._merge_list, 3),
              (QStringList{QStringLiteral("plain.pdf"), QStringLiteral("\u00fcber 100%.pdf"), QString()}));

    // Cleared so that the count below covers only the two drops on the About page: the first gives
    // one message, the second adds none.
    prompts.events.clear();
    model.handleDroppedUrls(urls, ActivePage::About);
    EXPECT_EQ(prompts.events, QStringList{QStringLiteral("message: Choose the Split, Merge or Mix page first")});
    model.handleDroppedUrls({QUrl(QStringLiteral("https://example.org/x.pdf"))}, ActivePage::About);
    EXPECT_EQ(prompts.events.size(), 1) << "a drop with no local file is no drop";
}

}  // namespace
