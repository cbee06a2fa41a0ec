// Split: one source into numbered outputs by one of four rules.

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
#include "jobs/OutputsSideBySide.h"
#include "jobs/PageRanges.h"
#include "jobs/PlannedOutputs.h"
#include "jobs/ProtectionCheck.h"

#include <algorithm>

namespace {

struct SplitRun {
    JobEngine& engine;
    const SplitInput& input;
    JobHost& host;
    ProgressDisplay& progress;
    const OutputFinishing& finishing;
    qint32 pageCount = 0;
    int width = 1;

    QString outputName(int number) const
    {
        return numberedOutputName(input.destinationFolder, input.baseFilename, number, width);
    }

    void writeOutputs()
    {
        if (input.rule == 2)
            byPageRanges();
        else
            byGroups();
    }

    // Rules 1, 3 and 4: runs of N pages from the start page on.
    void byGroups()
    {
        qint32 groupSize = 0;
        qint32 startPage = 1;
        switch (input.rule) {
        case 3:
            groupSize = StrToInt(input.method3Size);
            startPage = StrToInt(input.method3Start);
            break;
        case 4:
            groupSize = StrToInt(input.method4Size);
            startPage = StrToInt(input.method4Start);
            break;
        default: groupSize = StrToInt(input.method1Size); break;
        }
        // The edits accept 0 as a start page; there is no page 0, so the run starts at page 1.
        startPage = std::max<qint32>(startPage, 1);
        const bool lastPageOnly = input.rule == 4;

        int outputNumber = 0;
        bool outputOpen = false;
        qint32 pagesInOutput = 0;
        for (qint64 page = startPage; page <= pageCount; ++page) {
            progress.set(percentHalfEven(page - engine.progressPageOffset(), pageCount));
            if (!outputOpen) {
                ++outputNumber;
                pagesInOutput = 0;
                engine.beginOutput(true);
                outputOpen = true;
            }
            ++pagesInOutput;
            if (!lastPageOnly || pagesInOutput == groupSize)
                engine.appendPage(0, static_cast<qint32>(page));
            if (pagesInOutput == groupSize || page == pageCount) {
                if (engine.outputPageCount() >= 1)
                    saveOutputAndTell(engine, host, outputName(outputNumber), finishing);
                else
                    engine.discardOutput();
                outputOpen = false;
            }
        }
    }

    // Rule 2: one output per group of the page-range text.
    void byPageRanges()
    {
        int outputNumber = 0;
        const auto reversed = [this](const QString& item) {
            host.prompts().showMessage(QStringLiteral("The following page range is invalid and was skipped: ") + item);
        };
        for (const QString& group : pageRangeGroups(input.method2Ranges)) {
            ++outputNumber;  // every group takes a number, whether or not it yields pages
            const PageList list = readPageGroup(group, reversed);
            progress.set(0);
            progress.show();
            engine.beginOutput(true);
            const qint64 entries = list.entryCount;
            qint64 index = 0;
            for (const PageListEntry& entry : list.entries) {
                if (!entry.isRange) {
                    progress.set(percentHalfEven(index, entries));
                    const qint32 page = StrToInt(entry.text);
                    takePage(page);
                    ++index;
                    continue;
                }
                // Only the pages the source has are walked one by one; the entries
                // below page 1 or past the last page are skipped as a whole, with the
                // progress they would have shown.
                const qint64 first = entry.first;
                const qint64 last = entry.last;
                const qint64 belowEnd = std::min<qint64>(last, 0);
                if (first <= belowEnd) {
                    advanceProgressOver(progress, index, belowEnd - first + 1, entries);
                    index += belowEnd - first + 1;
                }
                const qint64 takenTo = std::min<qint64>(last, pageCount);
                for (qint64 page = std::max<qint64>(first, 1); page <= takenTo; ++page) {
                    progress.set(percentHalfEven(index, entries));
                    engine.appendPage(0, static_cast<qint32>(page));
                    ++index;
                }
                const qint64 pastStart = std::max<qint64>(first, qint64(pageCount) + 1);
                if (pastStart <= last) {
                    advanceProgressOver(progress, index, last - pastStart + 1, entries);
                    index += last - pastStart + 1;
                }
            }
            // Written also when none of its pages is in the source.
            saveOutputAndTell(engine, host, outputName(outputNumber), finishing);
        }
    }

    // A page past the last one, and page 0 (which no document has), is skipped without a word.
    void takePage(qint32 page)
    {
        if (page >= 1 && page <= pageCount)
            engine.appendPage(0, page);
    }
};

// The planning host of a run built side by side: it notes the progress set before
// each output (and after the last), and the messages, which only the steps run in
// order can show at the right moment.
class ProgressNotingHost final : public JobHost, private Prompts {
public:
    explicit ProgressNotingHost(const PlannedOutputs& plan)
        : plan_(plan)
    {}
    Prompts& prompts() override { return *this; }
    QString translate(const QString&) override { return {}; }
    void setProgress(int percent) override { note(percent); }
    void setProgressVisible(bool visible) override
    {
        note(visible ? SideBySideOutput::kProgressShown : SideBySideOutput::kProgressHidden);
    }
    bool showedMessages() const { return showedMessages_; }
    // The values set before output `index` (from 0) was saved.
    QVector<int> before(size_t index) const { return index < notes_.size() ? notes_[index] : QVector<int>(); }

private:
    void note(int value)
    {
        const size_t before = static_cast<size_t>(plan_.outputs().size());
        if (notes_.size() <= before)
            notes_.resize(before + 1);
        notes_[before].append(value);
    }
    void showMessage(const QString&) override { showedMessages_ = true; }
    QString askPassword(const QString&, const QString&) override { return {}; }
    const PlannedOutputs& plan_;
    std::vector<QVector<int>> notes_;
    bool showedMessages_ = false;
};

// The outputs on several threads, when it pays (see OutputsSideBySide.h). False
// when the run is left to the steps in order: also when they show a message (a
// page range skipped), which comes between two outputs.
bool writeSideBySide(JobEngine& engine, const WorkerEngineMaker& makeEngine, const SplitRun& run)
{
    PlannedOutputs plan(run.pageCount, 0, engine.progressPageOffset());
    ProgressNotingHost notes(plan);
    ProgressDisplay notedProgress(notes);
    SplitRun planning{plan, run.input, notes, notedProgress, run.finishing, run.pageCount, run.width};
    try {
        planning.writeOutputs();
    } catch (const FolioweaveError&) {
        return false;  // the steps in order meet the same error where they should
    }
    const auto& planned = plan.outputs();
    if (notes.showedMessages() || !outputsSideBySidePay(static_cast<int>(planned.size())))
        return false;
    std::vector<SideBySideOutput> outputs;
    outputs.reserve(static_cast<size_t>(planned.size()));
    for (const PlannedOutput& output : planned) {
        SideBySideOutput side{output.path, {}, notes.before(outputs.size())};
        side.pages.reserve(output.pages.size());
        for (const PlannedPage& page : output.pages)
            side.pages.append(page.page);
        outputs.push_back(std::move(side));
    }
    writeOutputsSideBySide(engine, makeEngine, run.input.source, outputs, notes.before(outputs.size()), run.host, run.progress,
                           run.finishing);
    return true;
}

bool splitWith(JobEngine& engine, const WorkerEngineMaker& makeEngine, const SplitInput& input, JobHost& host,
               ProgressDisplay& progress)
{
    requireUsableProtection(input.protection);
    progress.set(0);
    progress.show();
    const OutputFinishing finishing(input.protection);
    finishing.readPictureAhead();
    engine.openSource(0, input.source, SourceUse::Parts);  // each output takes part of the source
    // Outputs that replace files of an earlier run are renamed over them in batches,
    // after one flush each; those written before an error are still renamed.
    ReplacementBatch replacements;
    SplitRun run{engine, input, host, progress, finishing};
    run.pageCount = engine.sourcePageCount(0);
    run.width = numberWidth(run.pageCount);
    // A plan that stops on an error lists the outputs written before the run meets it.
    requireSafeOutputs(planSplit(input, run.pageCount).paths(), {input.source.fullPath()});
    if (!writeSideBySide(engine, makeEngine, run))
        run.writeOutputs();
    engine.closeSource(0);
    engine.discardOutput();
    replacements.commit();
    progress.hide();
    progress.set(0);
    if (!input.silent)
        host.prompts().showMessage(host.translate(QStringLiteral("MsgSplitDone")));
    return true;
}

}  // namespace

JobPlan planSplit(const SplitInput& input, qint32 pageCount)
{
    PlannedOutputs plan(pageCount, 0);
    SilentJobHost silent;
    ProgressDisplay noProgress(silent);
    const OutputFinishing finishing(input.protection);
    SplitRun planning{plan, input, silent, noProgress, finishing, pageCount, numberWidth(pageCount)};
    JobPlan result;
    try {
        planning.writeOutputs();
    } catch (const FolioweaveError& error) {
        result.error = error.message();
    }
    result.outputs = plan.outputs();
    result.messages = silent.messages();
    return result;
}

bool runSplit(const SplitInput& input, PdfEngines& engines, JobHost& host)
{
    if (selectsTPdf(input.engine))
        return splitWithPdfium(input, engines, host);
    return splitWithPdfSharp(input, host);
}

bool splitWithPdfium(const SplitInput& input, PdfEngines& engines, JobHost& host)
{
    ProgressDisplay progress(host);
    JobTidyUp tidyUp(&engines, &progress);
    TPdfJobEngine engine(engines);
    return splitWith(engine, makeOwnTPdfJobEngine, input, host, progress);
}

bool splitWithPdfSharp(const SplitInput& input, JobHost& host)
{
    ProgressDisplay progress(host);
    JobTidyUp tidyUp(nullptr, &progress);
    ServerJobEngine engine(/*readerPerSource=*/false);
    return splitWith(
        engine, [] { return std::make_shared<ServerJobEngine>(/*readerPerSource=*/false); }, input, host, progress);
}
