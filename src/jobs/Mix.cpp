// Mix: a group of pages of document A, then a group of document B, per output file.

#include "base/EngineError.h"
#include "base/IntConversion.h"
#include "engines/io/AtomicPdfWriter.h"
#include "engines/pdf/OutputProtection.h"
#include "engines/facades/TPdf.h"
#include "engines/facades/EngineChoice.h"
#include "jobs/JobEngine.h"
#include "jobs/JobProgress.h"
#include "jobs/JobTidyUp.h"
#include "jobs/Jobs.h"
#include "jobs/OutputNames.h"
#include "jobs/OutputPathCheck.h"
#include "jobs/OutputSaving.h"
#include "jobs/PlannedOutputs.h"
#include "jobs/ProtectionCheck.h"

#include <algorithm>

namespace {

struct RuleNumbers {
    qint32 size = 0;
    qint32 start = 1;
};

RuleNumbers readRule(const MixRule& rule)
{
    RuleNumbers numbers;
    numbers.size = StrToInt(rule.eachRule ? rule.eachSize : rule.groupSize);
    numbers.start = StrToInt(rule.eachRule ? rule.eachStart : rule.startPage);
    // The edits accept 0 as a start page; there is no page 0, so the walk starts at page 1.
    numbers.start = std::max<qint32>(numbers.start, 1);
    return numbers;
}

// The mix's outputs, one per group of A, written through `engine`.
struct MixRun {
    JobEngine& engine;
    JobHost& host;
    const MixInput& input;
    ProgressDisplay& progress;
    const OutputFinishing& finishing;
    qint32 pagesA = 0;
    qint32 pagesB = 0;
    RuleNumbers ruleA;
    RuleNumbers ruleB;

    void writeOutputs()
    {
        enum { A = 0, B = 1 };
        const int width = numberWidth(pagesA);
        qint64 positionB = ruleB.start;  // the start page is used for the first pass only
        int outputNumber = 0;
        bool outputOpen = false;
        qint32 countA = 0;
        for (qint64 pageA = ruleA.start; pageA <= pagesA; ++pageA) {
            progress.set(percentHalfEven(pageA - engine.progressPageOffset(), pagesA));
            if (!outputOpen) {
                ++outputNumber;
                countA = 0;
                engine.beginOutput(false);
                outputOpen = true;
            }
            ++countA;
            if (!input.ruleA.eachRule || countA == ruleA.size)
                engine.appendPage(A, static_cast<qint32>(pageA));
            if (countA == ruleA.size || pageA == pagesA) {
                // B's group: the next NB pages from the position in B; the pages after
                // the first NB change nothing, so the walk stops there.
                qint32 takenB = 0;
                for (qint64 pageB = positionB; pageB <= pagesB && takenB < ruleB.size; ++pageB) {
                    ++takenB;
                    if (!input.ruleB.eachRule || takenB == ruleB.size)
                        engine.appendPage(B, static_cast<qint32>(pageB));
                }
                positionB += takenB;
                if (positionB > pagesB)
                    positionB = 1;  // B is cycled from its first page
                if (engine.outputPageCount() >= 1)
                    saveOutputAndTell(engine, host,
                                      numberedOutputName(input.destinationFolder, input.baseFilename, outputNumber, width),
                                      finishing);
                else
                    engine.discardOutput();
                outputOpen = false;
            }
        }
    }
};

bool mixWith(JobEngine& engine, const MixInput& input, JobHost& host, ProgressDisplay& progress)
{
    requireUsableProtection(input.protection);
    enum { A = 0, B = 1 };
    progress.set(0);
    progress.show();
    const OutputFinishing finishing(input.protection);
    finishing.readPictureAhead();
    // Each output takes part of each source.
    engine.openSource(A, input.documentA, SourceUse::Parts);
    engine.openSource(B, input.documentB, SourceUse::Parts);
    const qint32 pagesA = engine.sourcePageCount(A);
    const qint32 pagesB = engine.sourcePageCount(B);
    const RuleNumbers ruleA = readRule(input.ruleA);
    const RuleNumbers ruleB = readRule(input.ruleB);
    // Outputs that replace files of an earlier run are renamed over them in batches,
    // after one flush each; those written before an error are still renamed.
    ReplacementBatch replacements;

    MixRun run{engine, host, input, progress, finishing, pagesA, pagesB, ruleA, ruleB};
    requireSafeOutputs(planMix(input, pagesA, pagesB).paths(), {input.documentA.fullPath(), input.documentB.fullPath()});
    run.writeOutputs();
    engine.closeSource(A);
    engine.closeSource(B);
    replacements.commit();
    progress.hide();
    progress.set(0);
    if (!input.silent)
        host.prompts().showMessage(host.translate(QStringLiteral("MsgMixDone")));
    return true;
}

}  // namespace

JobPlan planMix(const MixInput& input, qint32 pagesA, qint32 pagesB)
{
    PlannedOutputs plan(pagesA, pagesB);
    SilentJobHost silent;
    ProgressDisplay noProgress(silent);
    const OutputFinishing finishing(input.protection);
    JobPlan result;
    try {
        MixRun planning{plan, silent, input, noProgress, finishing, pagesA, pagesB, readRule(input.ruleA), readRule(input.ruleB)};
        planning.writeOutputs();
    } catch (const FolioweaveError& error) {
        result.error = error.message();
    }
    result.outputs = plan.outputs();
    result.messages = silent.messages();
    return result;
}

bool runMix(const MixInput& input, PdfEngines& engines, JobHost& host)
{
    if (selectsTPdf(input.engine))
        return mixWithPdfium(input, engines, host);
    return mixWithPdfSharp(input, host);
}

bool mixWithPdfium(const MixInput& input, PdfEngines& engines, JobHost& host)
{
    ProgressDisplay progress(host);
    JobTidyUp tidyUp(&engines, &progress);
    TPdfJobEngine engine(engines);
    return mixWith(engine, input, host, progress);
}

bool mixWithPdfSharp(const MixInput& input, JobHost& host)
{
    ProgressDisplay progress(host);
    JobTidyUp tidyUp(nullptr, &progress);
    ServerJobEngine engine(/*readerPerSource=*/false);
    return mixWith(engine, input, host, progress);
}
