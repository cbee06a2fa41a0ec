// A source overwritten in place while a split or mix runs: the output being built
// when it changed is not written, the job ends naming the file, and the outputs
// written before stay.

#include "JobTestSupport.h"
#include "base/EngineError.h"
#include "engines/facades/TPdf.h"
#include "engines/pdf/PdfSourceFile.h"
#include "jobs/Jobs.h"
#include "support/PdfFixtures.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <unistd.h>

namespace {

// Writes bytes in the middle of the file in place (same size and inode; the bytes
// that were there, so that no read fails and only the check can tell), once the
// clock has moved on far enough for the write to show in its times.
void overwriteInPlace(const QString& path)
{
    const std::optional<FileIdentity> before = FileIdentity::of(path);
    for (int attempt = 0; attempt < 1000 && FileIdentity::of(path) == before; ++attempt) {
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite) || !file.seek(file.size() / 2))
            break;
        const QByteArray same = file.read(16);
        if (!file.seek(file.size() / 2) || file.write(same) != 16)
            break;
        file.close();
        if (FileIdentity::of(path) == before)
            ::usleep(1000);
    }
    ASSERT_NE(FileIdentity::of(path), before);
}

// Changes `source` at the first progress step after `firstOutput` was written.
class ChangingHost : public RecordingJobHost {
public:
    ChangingHost(QString firstOutput, QString source)
        : firstOutput_(std::move(firstOutput))
        , source_(std::move(source))
    {}
    void setProgress(int percent) override
    {
        RecordingJobHost::setProgress(percent);
        if (!changed_ && QFile::exists(firstOutput_)) {
            changed_ = true;
            overwriteInPlace(source_);
        }
    }

private:
    QString firstOutput_, source_;
    bool changed_ = false;
};

struct ChangeCase {
    const char* name;
    std::function<bool(const QString& engine, const JobFolders&, PdfEngines&, JobHost&)> run;
    const char* changedSource;  // in the sources folder
};

const ChangeCase kCases[] = {
    {"Split",
     [](const QString& engine, const JobFolders& folders, PdfEngines& engines, JobHost& host) {
         SplitInput input;
         input.source = sourceAt(folders.sources + "doc.pdf");
         input.rule = 1;
         input.method1Size = "1";
         input.baseFilename = "doc_";
         input.destinationFolder = folders.outputs;
         input.engine = engine;
         input.protection = testProtection();
         return runSplit(input, engines, host);
     },
     "doc.pdf"},
    {"Mix",
     [](const QString& engine, const JobFolders& folders, PdfEngines& engines, JobHost& host) {
         MixInput input;
         input.documentA = sourceAt(folders.sources + "doc.pdf");
         input.documentB = sourceAt(folders.sources + "other.pdf");
         input.ruleA.groupSize = "1";
         input.ruleB.groupSize = "1";
         input.baseFilename = "doc_";
         input.destinationFolder = folders.outputs;
         input.engine = engine;
         input.protection = testProtection();
         return runMix(input, engines, host);
     },
     "other.pdf"},
};

void PrintTo(const ChangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class SourceChange : public ::testing::TestWithParam<std::tuple<const char*, ChangeCase>> {};

TEST_P(SourceChange, EndsTheJobNamingTheFileAndKeepsTheOutputsBefore)
{
    const auto& [engine, c] = GetParam();
    JobFolders folders;
    PdfEngines engines;
    makePdf(folders.sources + "doc.pdf", 3, "P");
    makePdf(folders.sources + "other.pdf", 3, "Q");
    makePdf(folders.outputs + "doc_2.pdf", 1, "OLD");  // from an earlier run
    const QByteArray earlier = fileBytes(folders.outputs + "doc_2.pdf");
    const QString changed = folders.sources + c.changedSource;
    ChangingHost host(folders.outputs + "doc_1.pdf", changed);
    std::optional<FolioweaveError> failure;
    try {
        c.run(QString::fromUtf8(engine), folders, engines, host);
    } catch (const FolioweaveError& error) {
        failure = error;
    }
    ASSERT_TRUE(failure.has_value()) << "the job ended without an error";
    EXPECT_EQ(failure->message(), QStringLiteral("\"%1\" changed while it was being read; nothing was written. "
                                                 "Run the job again once the file is no longer being changed.")
                                      .arg(QDir::toNativeSeparators(changed)));
    EXPECT_EQ(fileNames(folders.outputs), (QStringList{"doc_1.pdf", "doc_2.pdf"}));
    EXPECT_EQ(fileBytes(folders.outputs + "doc_2.pdf"), earlier);
    EXPECT_EQ(pageLabels(folders.outputs + "doc_1.pdf").first(), QStringLiteral("P1"));
    EXPECT_TRUE(host.messages().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, SourceChange,
                         ::testing::Combine(::testing::Values("pdfium", "pdfsharp"), ::testing::ValuesIn(kCases)),
                         [](const auto& testInfo) {
                             return std::string(std::get<0>(testInfo.param)) + "_" + std::get<1>(testInfo.param).name;
                         });

}  // namespace
