// "folioweave split", "mix" and "merge" through the real executable: each rule and
// option, read back page by page; every bad argument refused with its name, the
// right exit status and nothing written.

#include "cli/ProgramRun.h"
#include "support/PdfFixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Outputs = QMap<QString, QStringList>;  // file (relative to the folder) -> page labels

class SubcommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        home = dir.filePath(QStringLiteral("home"));
        QDir().mkpath(home);
        QDir().mkpath(path("out"));
        makePdf(path("doc.pdf"), 5, "D");
        makePdf(path("a.pdf"), 10, "A");
        makePdf(path("b.pdf"), 4, "B");
        makePdf(path("a5.pdf"), 5, "A");
        makePdf(path("b3.pdf"), 3, "B");
        makePdf(path("-dash.pdf"), 2, "X");
        FixtureSpec locked;
        locked.pages = 2;
        locked.labelPrefix = "L";
        locked.encryption = FixtureEncryption::Aes256;
        locked.userPassword = "open";
        locked.ownerPassword = "owner";
        makePdf(path("locked.pdf"), locked);
        makeDamagedPdf(path("broken.pdf"), FixtureDamage::NotPdf);
        write("pw.txt", "open\nnot this line\n");
        write("wrong.txt", "nope\n");
        write("empty.txt", "\n");
        write("secret.txt", "s3cret\r\n");
        QImage mark(16, 8, QImage::Format_ARGB32);
        mark.fill(qRgba(200, 0, 0, 128));
        ASSERT_TRUE(mark.save(path("mark.png")));
        before = filesNow();
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    void write(const QString& name, const QByteArray& bytes)
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    ProgramResult run(const QStringList& arguments, const QByteArray& input = QByteArray())
    {
        return runProgram(dir.path(), home, arguments, input);
    }

    QStringList filesNow() const
    {
        QStringList files;
        QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = QDir(dir.path()).relativeFilePath(it.next());
            if (!file.startsWith(QLatin1String("home/")))
                files.append(file);
        }
        files.sort();
        return files;
    }

    // The files the last run wrote, read back page by page; removed afterwards so
    // that every case starts from the same folder.
    Outputs takeNewOutputs(const QString& password = QString())
    {
        Outputs outputs;
        for (const QString& file : filesNow()) {
            if (before.contains(file))
                continue;
            outputs.insert(file, pageLabels(path(file), password));
            QFile::remove(path(file));
        }
        return outputs;
    }

    QTemporaryDir dir;
    QString home;
    QStringList before;
};

struct JobCase {
    const char* name;
    QStringList arguments;
    Outputs expected;
};

TEST_F(SubcommandTest, EveryRuleAndOptionWritesThePagesAsked)
{
    const JobCase cases[] = {
        {"one page per file without a rule",
         {"split", "doc.pdf"},
         {{"doc_1.pdf", {"D1"}}, {"doc_2.pdf", {"D2"}}, {"doc_3.pdf", {"D3"}}, {"doc_4.pdf", {"D4"}}, {"doc_5.pdf", {"D5"}}}},
        {"pages per file",
         {"split", "--pages-per-file", "2", "doc.pdf"},
         {{"doc_1.pdf", {"D1", "D2"}}, {"doc_2.pdf", {"D3", "D4"}}, {"doc_3.pdf", {"D5"}}}},
        {"pages per file, value joined",
         {"split", "--pages-per-file=4", "doc.pdf"},
         {{"doc_1.pdf", {"D1", "D2", "D3", "D4"}}, {"doc_2.pdf", {"D5"}}}},
        {"ranges: one file per group",
         {"split", "--ranges", "1-2,4;5;3", "doc.pdf"},
         {{"doc_1.pdf", {"D1", "D2", "D4"}}, {"doc_2.pdf", {"D5"}}, {"doc_3.pdf", {"D3"}}}},
        {"groups from a start page",
         {"split", "--groups", "2", "--from", "2", "doc.pdf"},
         {{"doc_1.pdf", {"D2", "D3"}}, {"doc_2.pdf", {"D4", "D5"}}}},
        {"every N-th page", {"split", "--every", "2", "doc.pdf"}, {{"doc_1.pdf", {"D2"}}, {"doc_2.pdf", {"D4"}}}},
        {"every N-th page from a start page", {"split", "doc.pdf", "--every", "3", "--from", "2"}, {{"doc_1.pdf", {"D4"}}}},
        {"into a folder under a name",
         {"split", "--into", "out", "--name", "part-", "--pages-per-file", "3", "doc.pdf"},
         {{"out/part-1.pdf", {"D1", "D2", "D3"}}, {"out/part-2.pdf", {"D4", "D5"}}}},
        {"a file after -- that starts with a dash",
         {"split", "--", "-dash.pdf"},
         {{"-dash_1.pdf", {"X1"}}, {"-dash_2.pdf", {"X2"}}}},
        {"mix with the Mix page's defaults",
         {"mix", "a.pdf", "b.pdf"},
         {{"a_01.pdf", {"A1", "A2", "A3", "B1", "B2", "B3"}},
          {"a_02.pdf", {"A4", "A5", "A6", "B4"}},
          {"a_03.pdf", {"A7", "A8", "A9", "B1", "B2", "B3"}},
          {"a_04.pdf", {"A10", "B4"}}}},
        {"mix: every 2nd page of A, single pages of B",
         {"mix", "--a-every", "2", "--b-groups", "1", "a5.pdf", "b3.pdf"},
         {{"a5_1.pdf", {"A2", "B1"}}, {"a5_2.pdf", {"A4", "B2"}}, {"a5_3.pdf", {"B3"}}}},
        {"mix: start pages of both",
         {"mix", "--a-groups", "2", "--a-from", "2", "--b-groups", "1", "--b-from", "3", "--into", "out", "--name", "m", "a5.pdf",
          "b3.pdf"},
         {{"out/m1.pdf", {"A2", "A3", "B3"}}, {"out/m2.pdf", {"A4", "A5", "B1"}}}},
        {"mix: every 2nd page of B",
         {"mix", "--a-groups", "1", "--b-every", "2", "b3.pdf", "a5.pdf"},
         {{"b3_1.pdf", {"B1", "A2"}}, {"b3_2.pdf", {"B2", "A4"}}, {"b3_3.pdf", {"B3"}}}},
        {"merge with a page selection of the first file",
         {"merge", "a5.pdf", "--pages", "3,1-2", "b.pdf", "-o", "m.pdf"},
         {{"m.pdf", {"A3", "A1", "A2", "B1", "B2", "B3", "B4"}}}},
        {"merge: a page taken twice",
         {"merge", "b3.pdf", "b.pdf", "--pages", "4,4", "--output", "out/m.pdf"},
         {{"out/m.pdf", {"B1", "B2", "B3", "B4", "B4"}}}},
        {"merge: pages past the end are skipped",
         {"merge", "b.pdf", "--pages", "3-9", "b3.pdf", "--pages", "1", "-o", "m.pdf"},
         {{"m.pdf", {"B3", "B4", "B1"}}}},
        {"merge: the output given first",
         {"merge", "-o", "m.pdf", "b3.pdf", "a5.pdf", "--pages", "5"},
         {{"m.pdf", {"B1", "B2", "B3", "A5"}}}},
        {"a password file for a protected input",
         {"split", "--password-file", "pw.txt", "locked.pdf"},
         {{"locked_1.pdf", {"L1"}}, {"locked_2.pdf", {"L2"}}}},
        {"merge: a password file for one input",
         {"merge", "b3.pdf", "locked.pdf", "--password-file", "pw.txt", "-o", "m.pdf"},
         {{"m.pdf", {"B1", "B2", "B3", "L1", "L2"}}}},
        {"mix: a password file for B",
         {"mix", "--b-password-file", "pw.txt", "--a-groups", "3", "--b-groups", "2", "b3.pdf", "locked.pdf"},
         {{"b3_1.pdf", {"B1", "B2", "B3", "L1", "L2"}}}},
    };
    for (const JobCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramResult r = run(c.arguments);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_EQ(takeNewOutputs(), c.expected);
    }
}

TEST_F(SubcommandTest, APasswordCanComeFromStandardInput)
{
    const ProgramResult r = run({"split", "--password-file", "-", "--pages-per-file", "2", "locked.pdf"}, "open\n");
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << "no question about the password: " << r.err.toStdString();
    EXPECT_EQ(takeNewOutputs(), (Outputs{{"locked_1.pdf", {"L1", "L2"}}}));
}

TEST_F(SubcommandTest, OutputPasswordAndWatermarkHoldForTheRunAndAreNotStored)
{
    const ProgramResult r = run({"split", "--pages-per-file", "5", "--encrypt-password-file", "secret.txt", "--watermark",
                                 "mark.png", "--at", "10,20", "doc.pdf"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(qpdfPageCount(path("doc_1.pdf")), -1) << "locked: no page without the password";
    QProcess images;
    images.start(QStringLiteral("qpdf"), {"--password=s3cret", "--show-pages", "--with-images", path("doc_1.pdf")});
    ASSERT_TRUE(images.waitForFinished(30000));
    EXPECT_EQ(QString::fromLatin1(images.readAllStandardOutput()).count(QStringLiteral("16 x 8")), 5)
        << "the picture on each of the five pages";
    EXPECT_EQ(takeNewOutputs("s3cret"), (Outputs{{"doc_1.pdf", {"D1", "D2", "D3", "D4", "D5"}}}));

    // The next run has the stored settings again: no password, no picture.
    ASSERT_EQ(run({"split", "--pages-per-file", "5", "doc.pdf"}).exitCode, 0);
    EXPECT_EQ(qpdfPageCount(path("doc_1.pdf")), 5);
    QFile settings(home + "/config/Tolvane/Folioweave.conf");
    const QByteArray stored = settings.open(QIODevice::ReadOnly) ? settings.readAll() : QByteArray();
    EXPECT_FALSE(stored.contains("watermark")) << stored.toStdString();
    EXPECT_FALSE(stored.contains("s3cret")) << stored.toStdString();
    EXPECT_FALSE(stored.contains("outputPdfPassword")) << stored.toStdString();
}

struct RefusedCase {
    QStringList arguments;
    int exitCode;
    const char* named;  // the message names this
};

TEST_F(SubcommandTest, BadArgumentsAreRefusedByNameAndWriteNothing)
{
    const RefusedCase cases[] = {
        {{"split", "--pages-per-file", "0", "doc.pdf"}, 2, "--pages-per-file: '0'"},
        {{"split", "--pages-per-file", "", "doc.pdf"}, 2, "--pages-per-file: the number is missing"},
        {{"split", "--pages-per-file", "-3", "doc.pdf"}, 2, "--pages-per-file: '-3'"},
        {{"split", "--groups", "2.5", "doc.pdf"}, 2, "--groups: '2.5'"},
        {{"split", "--every", "x", "doc.pdf"}, 2, "--every: 'x'"},
        {{"split", "--groups", "99999999999", "doc.pdf"}, 2, "--groups: '99999999999'"},
        {{"split", "--groups", "2", "--from", "0", "doc.pdf"}, 2, "--from: '0'"},
        {{"split", "--ranges", "4-2", "doc.pdf"}, 2, "--ranges: '4-2' runs backwards"},
        {{"split", "--ranges", "1-2;5-3", "doc.pdf"}, 2, "--ranges: '5-3' runs backwards"},
        {{"split", "--ranges", "1-", "doc.pdf"}, 2, "--ranges: '1-'"},
        {{"split", "--ranges", "0-2", "doc.pdf"}, 2, "pages are numbered from 1"},
        {{"split", "--ranges", "1,b", "doc.pdf"}, 2, "--ranges: 'b'"},
        {{"split", "--ranges", ";", "doc.pdf"}, 2, "--ranges: no page ranges"},
        {{"split", "--pages-per-file", "2", "--groups", "3", "doc.pdf"}, 2, "only one rule"},
        {{"split", "--from", "2", "doc.pdf"}, 2, "--from"},
        {{"split", "--bogus", "doc.pdf"}, 2, "unrecognized option '--bogus'"},
        {{"split", "-x", "doc.pdf"}, 2, "unrecognized option '-x'"},
        {{"split", "--json=yes", "doc.pdf"}, 2, "'--json' doesn't allow an argument"},
        {{"split", "--progress=sometimes", "doc.pdf"}, 2, "--progress: 'sometimes'"},
        {{"split", "--into"}, 2, "'--into' requires an argument"},
        {{"split", "--password=open", "locked.pdf"}, 2, "--password: a password is never taken on the command line"},
        {{"split", "--password", "open", "locked.pdf"}, 2, "--password: a password is never taken"},
        {{"mix", "--a-password=open", "locked.pdf", "b.pdf"}, 2, "--a-password: a password is never taken"},
        {{"split", "--encrypt-password", "x", "doc.pdf"}, 2, "--encrypt-password: a password is never taken"},
        {{"split", "--into", "missing", "doc.pdf"}, 2, "--into: 'missing' is not an existing folder"},
        {{"split", "--into", "doc.pdf", "doc.pdf"}, 2, "--into: 'doc.pdf' is not an existing folder"},
        {{"split", "--name", "sub/x", "doc.pdf"}, 2, "--name: 'sub/x'"},
        {{"split", "gone.pdf"}, 2, "split: 'gone.pdf' does not exist"},
        {{"split"}, 2, "split: no file to split"},
        {{"split", "doc.pdf", "a.pdf"}, 2, "'a.pdf' is one too many"},
        {{"split", "--password-file", "nofile.txt", "locked.pdf"}, 2, "--password-file: cannot read 'nofile.txt'"},
        {{"split", "--password-file", "out", "locked.pdf"}, 2, "--password-file: cannot read 'out'"},
        {{"split", "--password-file", "empty.txt", "locked.pdf"}, 2, "--password-file: the first line of 'empty.txt' is empty"},
        {{"split", "--encrypt-password-file", "nofile.txt", "doc.pdf"}, 2, "--encrypt-password-file: cannot read"},
        {{"split", "--watermark", "mark.png", "doc.pdf"}, 2, "--watermark: give its position with --at X,Y"},
        {{"split", "--watermark", "mark.png", "--at", "1", "doc.pdf"}, 2, "--at: '1' is not a position"},
        {{"split", "--watermark", "gone.png", "--at", "1,2", "doc.pdf"}, 2, "--watermark: 'gone.png' does not exist"},
        {{"split", "--at", "1,2", "doc.pdf"}, 2, "--at"},
        {{"merge", "a.pdf", "--pages", "3-1", "b.pdf", "-o", "m.pdf"}, 2, "--pages: '3-1' runs backwards"},
        {{"merge", "a.pdf", "--pages", "1;2", "b.pdf", "-o", "m.pdf"}, 2, "--pages: '1;2' holds ';'"},
        {{"merge", "a.pdf", "--pages", "", "b.pdf", "-o", "m.pdf"}, 2, "--pages: no pages given"},
        {{"merge", "--pages", "1", "a.pdf", "b.pdf", "-o", "m.pdf"}, 2, "--pages: give it after the file"},
        {{"merge", "a.pdf", "--pages", "1", "--pages", "2", "b.pdf", "-o", "m.pdf"}, 2, "--pages: given twice"},
        {{"merge", "a.pdf", "b.pdf"}, 2, "merge: no output file"},
        {{"merge", "a.pdf", "b.pdf", "-o", "missing/m.pdf"}, 2, "-o: the folder of 'missing/m.pdf' does not exist"},
        {{"merge", "a.pdf", "b.pdf", "-o", "out"}, 2, "-o: 'out' is a folder"},
        {{"merge", "a.pdf", "gone.pdf", "-o", "m.pdf"}, 2, "merge: 'gone.pdf' does not exist"},
        {{"mix", "a.pdf"}, 2, "mix: two files are needed"},
        {{"mix", "--a-groups", "0", "a.pdf", "b.pdf"}, 2, "--a-groups: '0'"},
        {{"mix", "--b-every", "", "a.pdf", "b.pdf"}, 2, "--b-every: the number is missing"},
        {{"mix", "--b-from", "-1", "a.pdf", "b.pdf"}, 2, "--b-from: '-1'"},
        {{"mix", "--a-groups", "2", "--a-every", "2", "a.pdf", "b.pdf"}, 2, "only one rule per file"},
        // Refused by the job or the list: status 1.
        {{"split", "locked.pdf"}, 1, "'locked.pdf' needs its password: give it with --password-file FILE"},
        {{"split", "--password-file", "wrong.txt", "locked.pdf"},
         1,
         "the password from the password file does not open 'locked.pdf'"},
        {{"merge", "a.pdf", "locked.pdf", "-o", "m.pdf"}, 1, "'locked.pdf' needs its password"},
        {{"split", "broken.pdf"}, 1, "'broken.pdf' cannot be used"},
        {{"mix", "a.pdf", "broken.pdf"}, 1, "'broken.pdf' cannot be used"},
        {{"merge", "a.pdf", "-o", "m.pdf"}, 1, "folioweave: "},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ProgramResult r = run(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("folioweave: "))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.named))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_EQ(takeNewOutputs(), Outputs{}) << "nothing written";
    }
}

TEST_F(SubcommandTest, OptionErrorsPointToTheHelp)
{
    for (const QStringList& arguments :
         {QStringList{"split", "--bogus", "doc.pdf"}, QStringList{"mix", "--a-groups", "x", "a.pdf", "b.pdf"},
          QStringList{"merge", "a.pdf", "b.pdf"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const ProgramResult r = run(arguments);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.endsWith(QStringLiteral("\nTry 'folioweave --help'.\n"))) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 2);
    }
}

TEST_F(SubcommandTest, JsonListsEveryFileWrittenInOrderWithItsPageCount)
{
    const ProgramResult r = run({"split", "--json", "--ranges", "2-3;1;9", "--into", "out", "doc.pdf"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.count('\n'), 1);
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(r.out.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out.toStdString();
    const QJsonArray outputs = json.object().value("outputs").toArray();
    ASSERT_EQ(outputs.size(), 3);
    const QString folder = QFileInfo(path("out")).absoluteFilePath() + "/";
    const struct {
        const char* name;
        int pages;
    } expected[] = {{"doc_1.pdf", 2}, {"doc_2.pdf", 1}, {"doc_3.pdf", 0}};  // a group of no page still gives a file
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(outputs[i].toObject().value("path").toString(), folder + expected[i].name);
        EXPECT_EQ(outputs[i].toObject().value("pages").toInt(-1), expected[i].pages);
        EXPECT_EQ(qpdfPageCount(folder + expected[i].name), expected[i].pages);
    }
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("{\"outputs\": [{\"path\": "))) << r.out.toStdString();

    const ProgramResult merged = run({"merge", "a5.pdf", "b3.pdf", "--pages", "2", "-o", "m.pdf", "--json"});
    ASSERT_EQ(merged.exitCode, 0) << merged.err.toStdString();
    const QJsonArray one = QJsonDocument::fromJson(merged.out.toUtf8()).object().value("outputs").toArray();
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].toObject().value("path").toString(), QFileInfo(path("m.pdf")).absoluteFilePath());
    EXPECT_EQ(one[0].toObject().value("pages").toInt(), 6);

    const ProgramResult refused = run({"split", "--json", "locked.pdf"});
    EXPECT_EQ(refused.exitCode, 1);
    const QJsonObject failed = QJsonDocument::fromJson(refused.out.toUtf8()).object();
    EXPECT_TRUE(failed.value("outputs").toArray().isEmpty());
    EXPECT_TRUE(failed.value("error").toString().contains("locked.pdf")) << refused.out.toStdString();
}

TEST_F(SubcommandTest, ProgressIsDrawnOnlyOnATerminalUnlessAskedForAlways)
{
    const ProgramResult automatic = run({"split", "--progress", "doc.pdf"});
    EXPECT_EQ(automatic.exitCode, 0);
    EXPECT_TRUE(automatic.err.isEmpty()) << automatic.err.toStdString();

    const ProgramResult always = run({"split", "--progress=always", "doc.pdf"});
    EXPECT_EQ(always.exitCode, 0);
    EXPECT_TRUE(always.err.contains(QStringLiteral("folioweave: split doc.pdf  20%\n"))) << always.err.toStdString();
    EXPECT_TRUE(always.err.endsWith(QStringLiteral("folioweave: split doc.pdf 100%\n"))) << always.err.toStdString();
    EXPECT_TRUE(always.out.isEmpty());

    const ProgramResult merge = run({"merge", "a5.pdf", "b3.pdf", "-o", "m.pdf", "--progress=always"});
    EXPECT_EQ(merge.exitCode, 0);
    EXPECT_EQ(merge.err, QStringLiteral("folioweave: merge 1/2 a5.pdf\nfolioweave: merge 2/2 b3.pdf\n"));
}

// On a terminal (script(1) gives the run one) the line is redrawn in place and
// cleared at the end, without being asked for with "always".
TEST_F(SubcommandTest, OnATerminalTheProgressLineIsRedrawnAndCleared)
{
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty())
        GTEST_SKIP() << "script(1) is not installed";
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(dir.path());
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(script, {"-qec", QStringLiteral("'%1' split --progress --pages-per-file 2 doc.pdf").arg(FOLIOWEAVE_EXECUTABLE),
                           "/dev/null"});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0);
    const QByteArray screen = process.readAllStandardOutput();
    EXPECT_TRUE(screen.contains("\rfolioweave: split doc.pdf  20%\033[K")) << screen.toStdString();
    EXPECT_TRUE(screen.endsWith("folioweave: split doc.pdf 100%\033[K\r\033[K")) << screen.toStdString();
    EXPECT_EQ(takeNewOutputs().size(), 3);
}

TEST_F(SubcommandTest, EachSubcommandHasItsHelpAndWritesNoSetting)
{
    const struct {
        const char* word;
        QStringList mentions;
    } cases[] = {
        {"split",
         {"--pages-per-file N", "--ranges TEXT", "--groups N", "--every N", "--into DIR", "--name BASE", "--password-file PATH",
          "--encrypt-password-file PATH", "--watermark PICTURE --at X,Y", "--progress[=WHEN]", "--json"}},
        {"mix",
         {"--a-groups N", "--a-every N", "--a-from S", "--b-groups N", "--b-every N", "--b-from S", "--a-password-file PATH",
          "--into DIR", "--name BASE"}},
        {"merge", {"--pages SEL", "-o, --output OUTPUT", "--password-file PATH"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        for (const char* help : {"--help", "-h"}) {
            const ProgramResult r = run({c.word, help, "ignored.pdf"});
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_TRUE(r.out.startsWith(QStringLiteral("Usage: folioweave %1 ").arg(c.word))) << r.out.toStdString();
            for (const QString& mention : c.mentions)
                EXPECT_TRUE(r.out.contains(mention)) << mention.toStdString();
            EXPECT_TRUE(r.err.isEmpty());
        }
    }
    EXPECT_FALSE(QFileInfo::exists(home + "/config/Tolvane/Folioweave.conf"));
    EXPECT_TRUE(run({"--help"}).out.contains(QStringLiteral("folioweave split|mix|merge")));
}

TEST_F(SubcommandTest, OnlyTheThreeWordsAreSubcommands)
{
    for (const char* word : {"Split", "MERGE", " mix", "splits", "help", "extract"}) {
        SCOPED_TRACE(word);
        const ProgramResult r = run({word, "doc.pdf"});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, QStringLiteral("Invalid parameters, please check documentation.\n"));
    }
    EXPECT_EQ(takeNewOutputs(), Outputs{});
}

}  // namespace
