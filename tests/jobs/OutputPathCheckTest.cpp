// Outputs a job must not write: a name that leads to something other than a
// regular file, a name that is one of the job's sources, a name the file system
// cannot be given as it is. Each is refused before the first output is written,
// and the thing at the name and every source are left as they were.

#include "JobTestSupport.h"
#include "base/EngineError.h"
#include "engines/facades/TPdf.h"
#include "jobs/Jobs.h"
#include "jobs/OutputPathCheck.h"
#include "support/PdfFixtures.h"
#include "support/SpecialFiles.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>

namespace {

enum class Job { Merge, Split, Mix };

const char* jobName(Job job)
{
    switch (job) {
    case Job::Merge: return "merge";
    case Job::Split: return "split";
    case Job::Mix: return "mix";
    }
    return "";
}

QByteArray nameBytes(const QString& path)
{
    return QFile::encodeName(path);
}

// The kind of file at path, links followed; 0 when nothing is there.
mode_t fileType(const QString& path)
{
    struct stat info {};
    return ::stat(nameBytes(path).constData(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

// A node for the null device of our own, in the test's folder: the system's one is never risked.
bool makeCharacterDevice(const QString& path)
{
    return geteuid() == 0 && ::mknod(nameBytes(path).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
}

// Every name in the folder, of whatever kind, sorted.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QList<QByteArray> bytesOf(const QStringList& paths)
{
    QList<QByteArray> contents;
    for (const QString& path : paths)
        contents << fileBytes(path);
    return contents;
}

struct NotRegularCase {
    const char* name;
    // Makes the thing at path (in folder `scratch` when it needs a second name); false: skip.
    std::function<bool(const QString& path, const QString& scratch)> make;
    mode_t type;  // what stat sees at the name afterwards
};

const NotRegularCase notRegularCases[] = {
    {"a FIFO", [](const QString& path, const QString&) { return makeFifo(path); }, S_IFIFO},
    {"a link to a FIFO",
     [](const QString& path, const QString& scratch) {
         return makeFifo(scratch + "fifo") && QFile::link(scratch + "fifo", path);
     },
     S_IFIFO},
    {"a folder", [](const QString& path, const QString&) { return QDir().mkdir(path); }, S_IFDIR},
    {"a socket", [](const QString& path, const QString&) { return makeSocket(path); }, S_IFSOCK},
    {"a character device", [](const QString& path, const QString&) { return makeCharacterDevice(path); }, S_IFCHR},
};

class OutputPathCheck : public ::testing::TestWithParam<const char*> {
protected:
    QString engine() const { return QString::fromUtf8(GetParam()); }

    MergeInput merge()
    {
        MergeInput input;
        input.files << sourceAt(makePdf(folders.sources + "a.pdf", 2, "A"))
                    << sourceAt(makePdf(folders.sources + "b.pdf", 1, "B"));
        input.outputPath = folders.outputs + "merged.pdf";
        input.engine = engine();
        input.protection = testProtection();
        return input;
    }

    // Three outputs, doc_1.pdf to doc_3.pdf, one page each.
    SplitInput split()
    {
        SplitInput input;
        input.source = sourceAt(makePdf(folders.sources + "doc.pdf", 3, "P"));
        input.baseFilename = "doc_";
        input.destinationFolder = folders.outputs;
        input.engine = engine();
        input.protection = testProtection();
        return input;
    }

    // Two outputs, mix_1.pdf and mix_2.pdf: two pages of A, then two of B, each.
    MixInput mix()
    {
        MixInput input;
        input.documentA = sourceAt(makePdf(folders.sources + "a.pdf", 4, "A"));
        input.documentB = sourceAt(makePdf(folders.sources + "b.pdf", 2, "B"));
        input.ruleA.groupSize = "2";
        input.ruleB.groupSize = "2";
        input.baseFilename = "mix_";
        input.destinationFolder = folders.outputs;
        input.engine = engine();
        input.protection = testProtection();
        return input;
    }

    // The last output the job writes: a check made only as each output comes
    // would have written the ones before it.
    QString lastOutput(Job job) const
    {
        switch (job) {
        case Job::Merge: return folders.outputs + "merged.pdf";
        case Job::Split: return folders.outputs + "doc_3.pdf";
        case Job::Mix: return folders.outputs + "mix_2.pdf";
        }
        return {};
    }

    QStringList sourcesOf(const MergeInput& m, const SplitInput& s, const MixInput& x, Job job) const
    {
        QStringList paths;
        if (job == Job::Merge)
            for (const SourceFile& file : m.files)
                paths << file.fullPath();
        if (job == Job::Split)
            paths << s.source.fullPath();
        if (job == Job::Mix)
            paths << x.documentA.fullPath() << x.documentB.fullPath();
        return paths;
    }

    // The error the job ends with; FAIL when it ends normally.
    FolioweaveError failureOf(Job job, const MergeInput& m, const SplitInput& s, const MixInput& x)
    {
        try {
            switch (job) {
            case Job::Merge: runMerge(m, engines, host); break;
            case Job::Split: runSplit(s, engines, host); break;
            case Job::Mix: runMix(x, engines, host); break;
            }
        } catch (const FolioweaveError& error) {
            return error;
        }
        ADD_FAILURE() << "the run ended without an error";
        return FolioweaveError(QString());
    }

    // Empties the sources, outputs and scratch folders, whatever is in them.
    void clearFolders()
    {
        for (const QString& folder : {folders.sources, folders.outputs, scratch()}) {
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
        }
    }
    QString scratch() const { return folders.root.path() + "/scratch/"; }

    void expectEnginesClosed() const
    {
        EXPECT_FALSE(engines.Pdf.Active());
        EXPECT_FALSE(engines.Pdf2.Active());
        EXPECT_FALSE(engines.PdfNew.Active());
    }

    JobFolders folders;
    PdfEngines engines;
    RecordingJobHost host;
};

TEST_P(OutputPathCheck, AnOutputThatIsNotARegularFileIsRefusedBeforeAnyIsWritten)
{
    for (const Job job : {Job::Merge, Job::Split, Job::Mix}) {
        for (const NotRegularCase& c : notRegularCases) {
            SCOPED_TRACE(std::string(jobName(job)) + ", " + c.name);
            clearFolders();
            const MergeInput m = merge();
            const SplitInput s = split();
            const MixInput x = mix();
            const QString target = lastOutput(job);
            if (!c.make(target, scratch())) {
                ASSERT_EQ(c.type, mode_t(S_IFCHR)) << "only the device node needs the superuser";
                continue;
            }
            const QList<QByteArray> before = bytesOf(sourcesOf(m, s, x, job));

            const FolioweaveError error = failureOf(job, m, s, x);
            EXPECT_EQ(error.message(), target + " is not a regular file; choose another output file.");
            EXPECT_EQ(entriesOf(folders.outputs), QStringList{QFileInfo(target).fileName()}) << "nothing was written";
            EXPECT_EQ(fileType(target), c.type);
            EXPECT_EQ(bytesOf(sourcesOf(m, s, x, job)), before);
            EXPECT_TRUE(host.messages().isEmpty());
            expectEnginesClosed();
        }
    }
}

struct SourceCase {
    const char* name;
    Job job;
    // Sets the job up so that one of its outputs is `source`; returns {output, source}.
    std::function<std::pair<QString, QString>(MergeInput&, SplitInput&, MixInput&)> arrange;
};

TEST_P(OutputPathCheck, AnOutputThatWouldReplaceASourceIsRefusedBeforeAnyIsWritten)
{
    const QString outputs = folders.outputs;
    const SourceCase cases[] = {
        {"merge, the output is a source", Job::Merge,
         [](MergeInput& m, SplitInput&, MixInput&) {
             m.outputPath = m.files[1].fullPath();
             return std::pair{m.outputPath, m.files[1].fullPath()};
         }},
        {"merge, the output is a link to a source", Job::Merge,
         [](MergeInput& m, SplitInput&, MixInput&) {
             QFile::link(m.files[0].fullPath(), m.outputPath);
             return std::pair{m.outputPath, m.files[0].fullPath()};
         }},
        {"merge, the output is another name of a source", Job::Merge,
         [](MergeInput& m, SplitInput&, MixInput&) {
             EXPECT_EQ(::link(nameBytes(m.files[1].fullPath()).constData(), nameBytes(m.outputPath).constData()), 0);
             return std::pair{m.outputPath, m.files[1].fullPath()};
         }},
        {"split, the base filename names the source", Job::Split,
         [outputs](MergeInput&, SplitInput& s, MixInput&) {
             // part1.pdf .. part3.pdf beside part3.pdf itself
             QFile::rename(s.source.fullPath(), outputs + "part3.pdf");
             s.source = sourceAt(outputs + "part3.pdf");
             s.baseFilename = "part";
             return std::pair{outputs + "part3.pdf", outputs + "part3.pdf"};
         }},
        {"split, an output is a link to the source", Job::Split,
         [outputs](MergeInput&, SplitInput& s, MixInput&) {
             QFile::link(s.source.fullPath(), outputs + "doc_3.pdf");
             return std::pair{outputs + "doc_3.pdf", s.source.fullPath()};
         }},
        {"mix, the base filename names the second source", Job::Mix,
         [outputs](MergeInput&, SplitInput&, MixInput& x) {
             QFile::rename(x.documentB.fullPath(), outputs + "mix2.pdf");
             x.documentB = sourceAt(outputs + "mix2.pdf");
             x.baseFilename = "mix";
             return std::pair{outputs + "mix2.pdf", outputs + "mix2.pdf"};
         }},
        {"mix, an output is a link to the first source", Job::Mix,
         [outputs](MergeInput&, SplitInput&, MixInput& x) {
             QFile::link(x.documentA.fullPath(), outputs + "mix_2.pdf");
             return std::pair{outputs + "mix_2.pdf", x.documentA.fullPath()};
         }},
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.name);
        clearFolders();
        MergeInput m = merge();
        SplitInput s = split();
        MixInput x = mix();
        const auto [output, source] = c.arrange(m, s, x);
        const QStringList listing = entriesOf(folders.outputs);
        const QList<QByteArray> before = bytesOf(sourcesOf(m, s, x, c.job));
        ASSERT_FALSE(before.contains(QByteArray()));

        const FolioweaveError error = failureOf(c.job, m, s, x);
        EXPECT_EQ(error.message(),
                  output + " would replace " + source + ", one of the files being read; choose another output name or folder.");
        EXPECT_EQ(entriesOf(folders.outputs), listing) << "nothing was written";
        EXPECT_EQ(bytesOf(sourcesOf(m, s, x, c.job)), before);
        expectEnginesClosed();
    }
}

TEST_P(OutputPathCheck, ANameTheFileSystemCannotBeGivenIsRefused)
{
    // A lone surrogate has no encoding: the name written would be another one.
    const QString bad = QStringLiteral("caf") + QChar(0xD800) + QStringLiteral(".pdf");
    ASSERT_FALSE(survivesFileNameEncoding(bad));
    struct Case {
        const char* name;
        Job job;
        std::function<QString(MergeInput&, SplitInput&, MixInput&)> arrange;  // returns the name refused
    } cases[] = {
        {"merge output", Job::Merge, [&](MergeInput& m, SplitInput&, MixInput&) { return m.outputPath = folders.outputs + bad; }},
        {"merge source", Job::Merge,
         [&](MergeInput& m, SplitInput&, MixInput&) { return (m.files[1] = sourceAt(folders.sources + bad)).fullPath(); }},
        {"split base filename", Job::Split,
         [&](MergeInput&, SplitInput& s, MixInput&) {
             s.baseFilename = bad;
             return folders.outputs + bad + "1.pdf";
         }},
        {"mix destination", Job::Mix,
         [&](MergeInput&, SplitInput&, MixInput& x) {
             x.destinationFolder = folders.outputs + bad + "/";
             return x.destinationFolder + "mix_1.pdf";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearFolders();
        MergeInput m = merge();
        SplitInput s = split();
        MixInput x = mix();
        const QString refused = c.arrange(m, s, x);
        const FolioweaveError error = failureOf(c.job, m, s, x);
        EXPECT_EQ(error.message(), invalidFileNameMessage(refused));
        EXPECT_TRUE(error.message().startsWith(refused + " is not a valid file name in this locale"));
        EXPECT_TRUE(entriesOf(folders.outputs).isEmpty());
        expectEnginesClosed();
    }
}

TEST_P(OutputPathCheck, OnlyTheNamesTheRunWritesAreChecked)
{
    // Every 2nd page of 3: doc_1.pdf takes page 2; the second group (page 3 alone)
    // has no 2nd page and writes nothing, so a FIFO at doc_2.pdf is no concern.
    SplitInput s = split();
    s.rule = 4;
    s.method4Size = "2";
    ASSERT_TRUE(makeFifo(folders.outputs + "doc_2.pdf"));
    EXPECT_NO_THROW(runSplit(s, engines, host));
    EXPECT_EQ(entriesOf(folders.outputs), (QStringList{"doc_1.pdf", "doc_2.pdf"}));
    EXPECT_EQ(pageLabels(folders.outputs + "doc_1.pdf"), QStringList{"P2"});
    EXPECT_EQ(fileType(folders.outputs + "doc_2.pdf"), mode_t(S_IFIFO));

    // Page ranges with an error in the second group: the first group's output is
    // written as before, and a FIFO where the error stops the run is left alone.
    clearFolders();
    s = split();
    s.rule = 2;
    s.method2Ranges = "1;x;3";
    ASSERT_TRUE(makeFifo(folders.outputs + "doc_3.pdf"));
    EXPECT_THROW(runSplit(s, engines, host), EConvertError);
    EXPECT_EQ(entriesOf(folders.outputs), (QStringList{"doc_1.pdf", "doc_3.pdf"}));
    EXPECT_EQ(fileType(folders.outputs + "doc_3.pdf"), mode_t(S_IFIFO));
}

INSTANTIATE_TEST_SUITE_P(Engines, OutputPathCheck, ::testing::Values("pdfium", "pdfsharp"));

}  // namespace
