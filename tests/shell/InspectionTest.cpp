// The inspection of a file before it is listed: engine choice, the messages and
// their order for every failure, the password question, and Pdf left closed.

#include "ShellTestSupport.h"

#include <QFile>

namespace {

// One inspection as its caller sees it. The count starts at -1 because 0 is a real result for a
// PDF without pages, so the two must stay apart.
struct Inspected {
    qint32 pageCount = -1;
    QString password;
};

class Inspection : public ShellTest {
protected:
    // Every call starts from a new Inspected, so neither a password nor a count from an earlier
    // inspection can leak into the next one.
    Inspected inspect(const QString& file)
    {
        Inspected result;
        model.getPageCount(file, result.password, result.pageCount);
        return result;
    }
    // Builds the string that ScriptedPrompts::showMessage records for a text. The prefix has to
    // match the one used there, or every comparison of events fails.
    static QString message(const QString& text) { return QStringLiteral("message: ") + text; }
};

TEST_F(Inspection, PlainFileOpensSilently)
{
    // The events are not cleared between the engines, so the single check after the loop covers
    // both.
    for (const char* engine : {"pdfium", "pdfsharp"}) {
        model.engineText = QString::fromLatin1(engine);
        const Inspected result = inspect(pdf(QStringLiteral("twelve.pdf"), 12));
        EXPECT_EQ(result.pageCount, 12) << engine;
        EXPECT_TRUE(result.password.isEmpty()) << engine;
    }
    EXPECT_TRUE(prompts.events.isEmpty()) << prompts.events.join(u'\n').toStdString();
}

TEST_F(Inspection, FileWithoutPagesIsAccepted)
{
    for (const char* engine : {"pdfium", "pdfsharp"}) {
        model.engineText = QString::fromLatin1(engine);
        // Zero pages must come back as 0 and not as the failure value -1.
        EXPECT_EQ(inspect(pdf(QStringLiteral("none.pdf"), 0)).pageCount, 0) << engine;
    }
    EXPECT_TRUE(prompts.events.isEmpty()) << prompts.events.join(u'\n').toStdString();
}

// One table for both engines: what an encrypted file shows with each answer.
TEST_F(Inspection, PasswordQuestionAndItsAnswers)
{
    // The two fixtures differ in encryption, page count and password, so a result shows which file
    // was really opened.
    const QString locked = encryptedPdf(QStringLiteral("locked.pdf"), 6, QStringLiteral("s3cr"));
    const QString rc4 = encryptedPdf(QStringLiteral("rc4.pdf"), 2, QStringLiteral("old"), FixtureEncryption::Rc4_40);
    // Each row gives the engine, the file and the typed answer, then the expected outcome. A right
    // answer hands back the pages and the password. A wrong one adds a third event, the same text
    // with the advice. An empty answer counts as Cancel and ends after the question, without
    // advice. Both failures leave -1 and an empty password.
    const struct {
        const char* engine;
        QString file;
        QStringList answers;
        qint32 pageCount;
        QString password;
        QStringList events;
    } cases[] = {
        {"pdfium",
         locked,
         {QStringLiteral("s3cr")},
         6,
         QStringLiteral("s3cr"),
         {message(kPdfiumPassword), passwordQuestion(locked)}},
        {"pdfium", rc4, {QStringLiteral("old")}, 2, QStringLiteral("old"), {message(kPdfiumPassword), passwordQuestion(rc4)}},
        {"pdfium",
         locked,
         {QStringLiteral("wrong")},
         -1,
         QString(),
         {message(kPdfiumPassword), passwordQuestion(locked), message(kPdfiumPassword + kAdvice)}},
        {"pdfium", locked, {QString()}, -1, QString(), {message(kPdfiumPassword), passwordQuestion(locked)}},
        {"pdfsharp",
         locked,
         {QStringLiteral("s3cr")},
         6,
         QStringLiteral("s3cr"),
         {message(kServerPassword), passwordQuestion(locked)}},
        {"pdfsharp", locked, {QString()}, -1, QString(), {message(kServerPassword), passwordQuestion(locked)}},
        // Letter case counts: this is not "pdfium", so the document server answers.
        {"PDFIUM",
         locked,
         {QStringLiteral("s3cr")},
         6,
         QStringLiteral("s3cr"),
         {message(kServerPassword), passwordQuestion(locked)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.engine) + " answers " + c.answers.join(u',').toStdString());
        model.engineText = QString::fromLatin1(c.engine);
        // The prompts live as long as the test, so events of the previous case would otherwise
        // show up in this comparison.
        prompts.events.clear();
        // Assigned rather than appended: the spare answer of the previous case is still in the
        // queue and would answer this case's first question.
        prompts.answers = c.answers;
        prompts.answers << QStringLiteral("s3cr");  // a second question would get the right password
        const Inspected result = inspect(c.file);
        EXPECT_EQ(result.pageCount, c.pageCount);
        EXPECT_EQ(result.password, c.password);
        EXPECT_EQ(prompts.events, c.events);
        // Checked inside the loop as well, because TearDown sees only the state after the last
        // case.
        EXPECT_FALSE(engines.Pdf.Active());
        EXPECT_TRUE(engines.Pdf.Password().isEmpty());
    }
}

// The server's own text for a wrong password is left open here: only its prefix and the advice at
// its end are fixed.
TEST_F(Inspection, WrongPasswordOnTheServerShowsItsTextWithAdvice)
{
    model.engineText = QStringLiteral("pdfsharp");
    // The right password waits second in the queue. If the model asked again, the count would be 3
    // instead of -1.
    prompts.answers << QStringLiteral("wrong") << QStringLiteral("s3cr");
    const Inspected result = inspect(encryptedPdf(QStringLiteral("locked.pdf"), 3, QStringLiteral("s3cr")));
    EXPECT_EQ(result.pageCount, -1);
    EXPECT_TRUE(result.password.isEmpty());
    // ASSERT stops the test here, since the checks below read events[2], which does not exist in a
    // shorter list.
    ASSERT_EQ(prompts.events.size(), 3);
    // The bare name is enough, because passwordQuestion cuts a full path down to the file name
    // anyway.
    EXPECT_EQ(prompts.events.mid(0, 2), (QStringList{message(kServerPassword), passwordQuestion(QStringLiteral("locked.pdf"))}));
    EXPECT_TRUE(prompts.events[2].startsWith(QLatin1String("message: "))) << prompts.events[2].toStdString();
    EXPECT_TRUE(prompts.events[2].endsWith(kAdvice)) << prompts.events[2].toStdString();
}

// A failed inspection must not write an empty password over the one its caller passed in. The file
// is never created: path() only builds its name.
TEST_F(Inspection, CallerValuesSurviveAFailure)
{
    QString password = QStringLiteral("kept");
    qint32 pageCount = -1;
    model.getPageCount(path(QStringLiteral("missing.pdf")), password, pageCount);
    EXPECT_EQ(password, QStringLiteral("kept"));
    EXPECT_EQ(pageCount, -1);
}

// Calls showOpenError directly, without a file. The table fixes that the name is replaced in any
// of the listed spellings and at each occurrence, that other text passes unchanged, and that an
// empty text still shows the advice alone.
TEST_F(Inspection, OpenErrorNamesTheProductAndAddsTheAdvice)
{
    const struct {
        QString text;
        QString shown;
    } cases[] = {
        {QStringLiteral("pdfsharp could not read it"), QStringLiteral("Folioweave could not read it")},
        {QStringLiteral("PDFSharp and PdfSharp"), QStringLiteral("Folioweave and Folioweave")},
        {QStringLiteral("File not in PDF format or corrupted"), QStringLiteral("File not in PDF format or corrupted")},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        prompts.events.clear();
        model.showOpenError(c.text);
        EXPECT_EQ(prompts.events, QStringList{message(c.shown + kAdvice)});
    }
}

// A job that stopped on an error may leave Pdf open: that one inspection fails with
// the wrong-state text, closes Pdf, and the next inspection works.
TEST_F(Inspection, LeftOpenPdfFailsOnceThenRecovers)
{
    const QString good = pdf(QStringLiteral("good.pdf"), 4);
    engines.Pdf.setFileName(good);
    engines.Pdf.setActive(true);
    // Without a Pdf that is really open, the rest of the test would prove nothing.
    ASSERT_TRUE(engines.Pdf.Active());

    const QString wrongState = QStringLiteral("Cannot perform this operation on an active Pdf component");
    EXPECT_EQ(inspect(good).pageCount, -1);
    // The two events have the same shape as for a bad file under pdfium: the engine's text first,
    // then that text with the advice.
    EXPECT_EQ(prompts.events, (QStringList{message(wrongState), message(wrongState + kAdvice)}));
    EXPECT_FALSE(engines.Pdf.Active());

    // Nothing touches Pdf between the two inspections, so the success below rests on the cleanup
    // done by the failed one.
    prompts.events.clear();
    EXPECT_EQ(inspect(good).pageCount, 4);
    EXPECT_TRUE(prompts.events.isEmpty());
}

// The inspected file is a different one and its result is ignored. What counts is that the open
// file and its password are both gone afterwards.
TEST_F(Inspection, LeftOpenPdfWithPasswordIsClosedAndEmptied)
{
    const QString locked = encryptedPdf(QStringLiteral("locked.pdf"), 2, QStringLiteral("pw"));
    engines.Pdf.setFileName(locked);
    engines.Pdf.setPassword(QStringLiteral("pw"));
    engines.Pdf.setActive(true);
    inspect(pdf(QStringLiteral("other.pdf")));
    EXPECT_FALSE(engines.Pdf.Active());
    EXPECT_TRUE(engines.Pdf.Password().isEmpty());
}

// A password left on the closed Pdf would open the file without a question, and the
// row would lack the password the jobs need to open it again.
TEST_F(Inspection, PasswordLeftOnClosedPdfIsNotUsed)
{
    const QString locked = encryptedPdf(QStringLiteral("locked.pdf"), 2, QStringLiteral("pw"));
    // Pdf is given a password but never activated, so this is the closed counterpart of the
    // left-open tests.
    engines.Pdf.setPassword(QStringLiteral("pw"));
    prompts.answers << QStringLiteral("pw");
    const Inspected result = inspect(locked);
    EXPECT_EQ(result.pageCount, 2);
    EXPECT_EQ(result.password, QStringLiteral("pw"));
    // The events are the real proof: had the leftover password opened the file, this list would be
    // empty.
    EXPECT_EQ(prompts.events, (QStringList{message(kPdfiumPassword), passwordQuestion(locked)}));
}

// Bad input: each file shows the engine's text, then the text with the advice, and
// never asks for a password; adding it leaves every list as it was.
TEST_F(Inspection, BadFilesShowTheirMessagesAndAreNotListed)
{
    // The sound file has two uses: its bytes supply the truncated case, and it is the one row each
    // list must still hold at the end.
    const QString good = pdf(QStringLiteral("good.pdf"), 10);
    QFile goodFile(good);
    ASSERT_TRUE(goodFile.open(QIODevice::ReadOnly));
    const QByteArray goodBytes = goodFile.readAll();

    // Written by hand because the fixture builder only makes the encryptions it knows. The
    // trailer's Encrypt entry leads to object 3, whose filter names a handler that does not exist.
    // There is no cross-reference table, so a reader has to find the objects by scanning.
    const QByteArray unknownScheme = "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                                     "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
                                     "3 0 obj << /Filter /NoSuchHandler /V 9 /R 9 /O (x) /U (y) /P -4 >> endobj\n"
                                     "trailer << /Root 1 0 R /Size 4 /Encrypt 3 0 R /ID [<00> <00>] >>\n%%EOF\n";
    const struct {
        const char* what;
        QString file;
        QString pdfiumText;  // empty: any engine text
    } cases[] = {
        {"missing", path(QStringLiteral("missing.pdf")), QStringLiteral("File not found or could not be opened")},
        {"zero bytes", fileWith(QStringLiteral("zero.pdf"), QByteArray()), QString()},
        {"not a PDF", fileWith(QStringLiteral("text.pdf"), "Just some notes, nothing else.\n"),
         QStringLiteral("File not in PDF format or corrupted")},
        {"truncated to its header", fileWith(QStringLiteral("truncated.pdf"), goodBytes.left(40)), QString()},
        {"garbage after the header", fileWith(QStringLiteral("garbage.pdf"), "%PDF-1.7\n" + QByteArray(4000, '\x07')), QString()},
        {"unknown security handler", fileWith(QStringLiteral("scheme.pdf"), unknownScheme),
         QStringLiteral("Unsupported security scheme")},
    };
    model.addMergeFile(good);
    model.addMixFile(good);
    model.addSplitFile(good);
    // Taken after the good file is in and before any bad file is tried, as the reference for every
    // round below.
    const TFileList merge = model._merge_list, mix = model._mix_list, split = model._split_list;
    const QString mergeOutput = model.merge_destination_filename;

    // Both engines work on the same lists, so after two engines with six files each the counts
    // must still be 1.
    for (const char* engine : {"pdfium", "pdfsharp"}) {
        model.engineText = QString::fromLatin1(engine);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(engine) + ": " + c.what);
            prompts.events.clear();
            // An answer is ready, so a wrongly asked question would be answered and the inspection
            // could go on; the event count below then reveals it.
            prompts.answers = QStringList{QStringLiteral("anything")};
            EXPECT_EQ(inspect(c.file).pageCount, -1);
            const QStringList shown = prompts.messages();
            // messages() keeps only the message events, so equal sizes mean that no password
            // question was recorded.
            EXPECT_EQ(prompts.events.size(), shown.size()) << "no password question";
            // pdfium shows two messages, the bare text and the text with the advice. The server
            // engine shows only the second kind.
            if (model.engineText == QLatin1String("pdfium")) {
                ASSERT_EQ(shown.size(), 2) << prompts.events.join(u'\n').toStdString();
                EXPECT_FALSE(shown[0].isEmpty());
                EXPECT_EQ(shown[1], shown[0] + kAdvice);
                if (!c.pdfiumText.isEmpty()) {
                    EXPECT_EQ(shown[0], c.pdfiumText);
                }
            } else {
                ASSERT_EQ(shown.size(), 1) << prompts.events.join(u'\n').toStdString();
                EXPECT_TRUE(shown[0].endsWith(kAdvice));
                // Longer than the advice means that some engine text stands in front of it.
                EXPECT_GT(shown[0].size(), kAdvice.size());
            }

            model.addMergeFile(c.file);
            model.addMixFile(c.file);
            model.addSplitFile(c.file);
            EXPECT_EQ(model._merge_files_count, 1);
            EXPECT_EQ(model._mix_files_count, 1);
            EXPECT_EQ(model._split_files_count, 1);
            EXPECT_EQ(model.merge_destination_filename, mergeOutput);
            // Row 1 holds the good file; rows 2 and 3 are where a wrongly accepted file would
            // appear.
            for (int r = 1; r <= 3; ++r) {
                EXPECT_EQ(row(model._merge_list, r), row(merge, r));
                EXPECT_EQ(row(model._mix_list, r), row(mix, r));
                EXPECT_EQ(row(model._split_list, r), row(split, r));
            }
        }
    }
}

}  // namespace
