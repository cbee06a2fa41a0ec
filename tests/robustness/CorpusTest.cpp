// Every real-world file of the shared corpus, through both engines: inspected,
// merged with a small fixture and split, each in a process of its own. Nothing
// may crash, hang or write an output that qpdf rejects; files that open give the
// page count the manifest records, and protected files open with their password.

#include "support/Corpus.h"
#include "support/PdfFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include <signal.h>

namespace {

struct CorpusRow {
    QString file;
    QString qpdfCheck;
    QString pageCount;
    QString userPassword;
    QString ownerPassword;
    QString expected;
    QString notes;
};

std::vector<CorpusRow> readManifest()
{
    std::vector<CorpusRow> rows;
    QFile manifest(QDir(corpusFolder()).filePath(QStringLiteral("manifest.tsv")));
    if (!manifest.open(QIODevice::ReadOnly))
        return rows;
    QTextStream in(&manifest);
    in.setEncoding(QStringConverter::Utf8);
    const QStringList header = in.readLine().split(QLatin1Char('\t'));
    auto column = [&](const char* name) { return header.indexOf(QString::fromLatin1(name)); };
    const int file = column("file"), check = column("qpdf_check"), pages = column("page_count"), user = column("user_password"),
              owner = column("owner_password"), expected = column("expected"), notes = column("notes");
    for (int row = 0; !in.atEnd(); ++row) {
        const QStringList cells = in.readLine().split(QLatin1Char('\t'));
        if (cells.size() < header.size() || !inCorpusSample(row))
            continue;
        rows.push_back({cells[file], cells[check], cells[pages], cells[user], cells[owner], cells[expected], cells[notes]});
    }
    return rows;
}

struct ProbeResult {
    bool finished = false;
    bool crashed = false;
    int exitCode = -1;
    int pages = -2;
    QStringList messages;
    QString merge;
    QString split;
    QString raw;
};

ProbeResult probe(const QString& file, const QString& password, const QString& engine, const QString& outDir,
                  const QString& fixture)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    // Own process group, so that a timeout kills everything the probe started.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start(QStringLiteral(CORPUS_PROBE), {file, password, engine, outDir, fixture});
    ProbeResult result;
    // The budget only has to catch hangs: the slowest file (qpdf__69977a.fuzz, which
    // qpdf itself needs about 8 s to refuse) must still fit while the rest of the suite
    // loads every core, and a sanitized build runs several times slower.
    const int budget = qEnvironmentVariableIsSet("ASAN_OPTIONS") ? 300000 : 90000;
    result.finished = process.waitForFinished(budget);
    if (!result.finished) {
        ::kill(-static_cast<pid_t>(process.processId()), SIGKILL);
        process.waitForFinished(5000);
    }
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    result.raw = QString::fromUtf8(process.readAllStandardOutput());
    for (const QString& line : result.raw.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString key = line.section(QLatin1Char('='), 0, 0);
        const QString value = line.section(QLatin1Char('='), 1);
        if (key == QLatin1String("pages"))
            result.pages = value.toInt();
        else if (key == QLatin1String("message"))
            result.messages << value;
        else if (key == QLatin1String("merge"))
            result.merge = value;
        else if (key == QLatin1String("split"))
            result.split = value;
    }
    return result;
}

struct CorpusCase {
    CorpusRow row;
    QString engine;
};

std::vector<CorpusCase> corpusCases()
{
    std::vector<CorpusCase> cases;
    for (const CorpusRow& row : readManifest())
        for (const char* engine : {"pdfium", "pdfsharp"})
            cases.push_back({row, QString::fromLatin1(engine)});
    return cases;
}

void PrintTo(const CorpusCase& c, std::ostream* os)
{
    *os << (c.row.file + QLatin1Char(' ') + c.engine).toStdString();
}

class CorpusTest : public ::testing::TestWithParam<CorpusCase> {};

// The page count a reader finds: the manifest's count, or the number of pages the
// page tree really holds where the manifest notes that /Count lies.
int expectedPageCount(const CorpusRow& row)
{
    static const QRegularExpression enumerated(QStringLiteral("enumerates (\\d+) pages"));
    const auto match = enumerated.match(row.notes);
    return match.hasMatch() ? match.captured(1).toInt() : row.pageCount.toInt();
}

// Outputs must pass qpdf --check: without a warning when the source passes without
// one, warnings allowed otherwise. The one exception is damage the source already
// had: a content stream whose bytes cannot be decoded is carried over unchanged
// rather than dropped, so qpdf reports it again in the output.
void expectValidOutputs(const QString& outDir, const CorpusRow& row)
{
    const QStringList outputs = QDir(outDir).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    for (const QString& name : outputs) {
        const QpdfCheckResult qpdf = runQpdfCheck(QDir(outDir).filePath(name));
        const int check = qpdf.exitCode;
        if (check == 0)
            continue;
        if (check == 3) {
            EXPECT_NE(row.qpdfCheck, QLatin1String("ok")) << name.toStdString() << ": warnings in the output of a sound source\n"
                                                          << qpdf.output.toStdString();
            continue;
        }
        const QStringList errors = qpdf.output.split(QLatin1Char('\n')).filter(QStringLiteral("ERROR:"));
        const bool inherited = row.qpdfCheck == QLatin1String("error") && !errors.isEmpty()
                               && std::all_of(errors.begin(), errors.end(), [](const QString& e) {
                                      return e.contains(QLatin1String("errors while decoding content stream"));
                                  });
        EXPECT_TRUE(inherited) << name.toStdString() << ": qpdf --check exit " << check << "\n"
                               << errors.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_P(CorpusTest, NeverCrashesHangsOrWritesCorruptOutput)
{
    const CorpusCase& c = GetParam();
    const QString file = QDir(corpusFolder()).filePath(c.row.file);
    ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString fixture = makePdf(work.filePath(QStringLiteral("fixture.pdf")), 1, QStringLiteral("F"));
    const QString outDir = work.filePath(QStringLiteral("out"));
    QDir().mkpath(outDir);
    const QString password = c.row.userPassword.isEmpty() ? c.row.ownerPassword : c.row.userPassword;

    if (c.row.expected == QLatin1String("needs_password")) {
        const ProbeResult refused = probe(file, QString(), c.engine, outDir, fixture);
        ASSERT_TRUE(refused.finished) << "hang without password";
        ASSERT_FALSE(refused.crashed) << refused.raw.toStdString();
        EXPECT_EQ(refused.pages, -1) << "opened without its password";
        EXPECT_FALSE(refused.messages.isEmpty());
    }

    const ProbeResult r = probe(file, password, c.engine, outDir, fixture);
    ASSERT_TRUE(r.finished) << "hang: " << r.raw.toStdString();
    ASSERT_FALSE(r.crashed) << "crash: " << r.raw.toStdString();
    ASSERT_EQ(r.exitCode, 0) << r.raw.toStdString();
    ASSERT_NE(r.pages, -2) << "no inspection result: " << r.raw.toStdString();

    if (r.pages < 0) {
        EXPECT_FALSE(r.messages.isEmpty()) << "refused without a message";
        for (const QString& m : r.messages)
            EXPECT_FALSE(m.trimmed().isEmpty());
        EXPECT_NE(c.row.expected, QLatin1String("opens")) << r.raw.toStdString();
        EXPECT_NE(c.row.expected, QLatin1String("needs_password")) << "refused with its password: " << r.raw.toStdString();
        return;
    }
    if ((c.row.expected == QLatin1String("opens") || c.row.expected == QLatin1String("needs_password"))
        && !c.row.pageCount.isEmpty()) {
        EXPECT_EQ(r.pages, expectedPageCount(c.row)) << r.raw.toStdString();
    }
    if (c.row.expected == QLatin1String("opens") || c.row.expected == QLatin1String("needs_password")) {
        EXPECT_EQ(r.merge, QLatin1String("ok")) << r.raw.toStdString();
        EXPECT_EQ(r.split, QLatin1String("ok")) << r.raw.toStdString();
    }
    if (r.merge == QLatin1String("ok")) {
        EXPECT_EQ(qpdfPageCount(QDir(outDir).filePath(QStringLiteral("merged.pdf"))), r.pages + 1);
    }
    expectValidOutputs(outDir, c.row);
}

std::string caseName(const ::testing::TestParamInfo<CorpusCase>& info)
{
    std::string name = (info.param.row.file + QLatin1Char('_') + info.param.engine).toStdString();
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusTest, ::testing::ValuesIn(corpusCases()), caseName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusTest);

// The cases above are listed when the tests run; without the corpus there are none,
// which must not pass unnoticed where the corpus is promised.
TEST(CorpusFolder, HoldsTheFilesTheSweepTakes)
{
    if (readManifest().empty()) {
        if (corpusRequired())
            FAIL() << "no corpus at " << corpusFolder().toStdString();
        GTEST_SKIP() << "no corpus at " << corpusFolder().toStdString();
    }
}

}  // namespace
