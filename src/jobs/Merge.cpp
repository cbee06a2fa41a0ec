// Merge: the pages of every listed file, file after file in list order, into one output.

#include "engines/OutputProtection.h"
#include "engines/TPdf.h"
#include "jobs/JobEngine.h"
#include "jobs/ProtectionCheck.h"
#include "jobs/JobTidyUp.h"
#include "jobs/OutputPathCheck.h"
#include "jobs/Jobs.h"

namespace {

bool refuseFewerThanTwo(const MergeInput& input, JobHost& host)
{
    if (input.files.size() >= 2)
        return false;
    // Shown in every mode, a silent command-line run included.
    host.prompts().showMessage(host.translate(QStringLiteral("MsgErrAdd2files")));
    return true;
}

bool mergeWith(JobEngine& engine, const MergeInput& input, JobHost& host)
{
    requireUsableProtection(input.protection);
    QStringList sources;
    for (const SourceFile& file : input.files)
        sources.append(file.fullPath());
    requireSafeOutputs({input.outputPath}, sources);
    // Every append asked for is counted, also one the engine left out.
    qint64 total = 0;
    engine.beginOutput(false);
    const QString outputPath = input.outputPath;
    for (const SourceFile& file : input.files) {
        engine.openSource(0, file, SourceUse::AllPages);
        const qint32 pages = engine.sourcePageCount(0);
        for (qint32 page = 1; page <= pages; ++page) {
            engine.appendPage(0, page);
            ++total;
        }
        // The source's own bookmarks go under one entry named after its file.
        engine.addSourceOutline(0, file.fileName);
        engine.closeSource(0);
    }
    const OutputFinishing finishing(input.protection);
    engine.saveOutput(outputPath, finishing);
    if (!input.silent)
        host.prompts().showMessage(host.translate(QStringLiteral("MsgMergeDone"))
                                   + QStringLiteral(" (total pages: ") + QString::number(total)
                                   + QLatin1Char(')'));
    return true;
}

}  // namespace

bool runMerge(const MergeInput& input, PdfEngines& engines, JobHost& host)
{
    if (input.engine == QLatin1String("pdfium"))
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
