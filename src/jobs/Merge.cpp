// Merge: the pages of every listed file, file after file in list order, into one output.

#include "base/IntConversion.h"
#include "engines/pdf/OutputProtection.h"
#include "engines/pdf/PdfSourceFile.h"
#include "engines/facades/EngineChoice.h"
#include "engines/facades/TPdf.h"
#include "jobs/JobEngine.h"
#include "jobs/JobTidyUp.h"
#include "jobs/Jobs.h"
#include "jobs/OutputPathCheck.h"
#include "jobs/OutputSaving.h"
#include "jobs/PageRanges.h"
#include "jobs/ProtectionCheck.h"

#include <algorithm>
#include <vector>

namespace {

bool refuseFewerThanTwo(const MergeInput& input, JobHost& host)
{
    if (input.files.size() >= 2)
        return false;
    // Shown in every mode, a silent command-line run included.
    host.prompts().showMessage(host.translate(QStringLiteral("MsgErrAdd2files")));
    return true;
}

// Appends the pages of source 0 that `selection` names (one page-range group), in
// its order, or every page when it is empty. Pages the source does not have are
// skipped without a word, as in the split by page ranges.
void appendSelectedPages(JobEngine& engine, const QString& selection, qint32 pages, qint64& total, JobHost& host)
{
    if (selection.isEmpty()) {
        for (qint32 page = 1; page <= pages; ++page) {
            engine.appendPage(0, page);
            ++total;
        }
        return;
    }
    const auto reversed = [&host](const QString& item) {
        host.prompts().showMessage(QStringLiteral("The following page range is invalid and was skipped: ") + item);
    };
    for (const PageListEntry& entry : readPageGroup(selection, reversed).entries) {
        const qint64 first = entry.isRange ? entry.first : StrToInt(entry.text);
        const qint64 last = entry.isRange ? entry.last : first;
        for (qint64 page = std::max<qint64>(first, 1); page <= std::min<qint64>(last, pages); ++page) {
            engine.appendPage(0, static_cast<qint32>(page));
            ++total;
        }
    }
}

bool mergeWith(JobEngine& engine, const MergeInput& input, JobHost& host)
{
    requireUsableProtection(input.protection);
    QStringList sources;
    for (const SourceFile& file : input.files)
        sources.append(file.fullPath());
    requireSafeOutputs({input.outputPath}, sources);
    // A file listed more than once is parsed once: its fonts and images are then
    // copied into the output once, as they are for pages of one file.
    std::vector<PdfSourceFile::SharedReadings::Listed> listed;
    for (const SourceFile& file : input.files)
        listed.push_back({file.fullPath(), file.password});
    const PdfSourceFile::SharedReadings sharedReadings(listed);
    const OutputFinishing finishing(input.protection);
    finishing.readPictureAhead();
    // Every append asked for is counted, also one the engine left out.
    qint64 total = 0;
    engine.beginOutput(false);
    const QString outputPath = input.outputPath;
    for (qsizetype index = 0; index < input.files.size(); ++index) {
        const SourceFile& file = input.files[index];
        host.mergeSourceStarted(int(index) + 1, int(input.files.size()));
        engine.openSource(0, file, SourceUse::AllPages);
        const qint32 pages = engine.sourcePageCount(0);
        appendSelectedPages(engine, input.pageSelections.value(index), pages, total, host);
        // The source's own bookmarks go under one entry named after its file.
        engine.addSourceOutline(0, file.fileName);
        engine.closeSource(0);
    }
    saveOutputAndTell(engine, host, outputPath, finishing);
    if (!input.silent)
        host.prompts().showMessage(host.translate(QStringLiteral("MsgMergeDone")) + QStringLiteral(" (total pages: ")
                                   + QString::number(total) + QLatin1Char(')'));
    return true;
}

}  // namespace

bool runMerge(const MergeInput& input, PdfEngines& engines, JobHost& host)
{
    if (selectsTPdf(input.engine))
        return mergeWithPdfium(input, engines, host);
    return mergeWithPdfSharp(input, host);
}

bool mergeWithPdfium(const MergeInput& input, PdfEngines& engines, JobHost& host)
{
    if (refuseFewerThanTwo(input, host))
        return false;
    JobTidyUp tidyUp(&engines, nullptr);
    TPdfJobEngine engine(engines);
    return mergeWith(engine, input, host);
}

bool mergeWithPdfSharp(const MergeInput& input, JobHost& host)
{
    if (refuseFewerThanTwo(input, host))
        return false;
    ServerJobEngine engine(/*readerPerSource=*/true);
    return mergeWith(engine, input, host);
}
