#pragma once

#include "jobs/JobEngine.h"
#include "jobs/JobHost.h"
#include "jobs/JobInputs.h"

#include <QStringList>
#include <QVector>

// One page an output takes: page `page` (from 1) of the source in `slot`.
struct PlannedPage {
    int slot = 0;
    qint32 page = 0;
    bool operator==(const PlannedPage&) const = default;
};

// One file a job will write, by its full path, with its pages in order.
struct PlannedOutput {
    QString path;
    QVector<PlannedPage> pages;
};

// What a job will write before it writes anything: its outputs, the messages it
// would show on the way (a page range skipped), and the error it would stop on.
struct JobPlan {
    QVector<PlannedOutput> outputs;
    QStringList messages;
    QString error;  // empty when the run would finish

    QStringList paths() const;
};

// The plans of split and mix for sources of the given page counts, found by the
// jobs' own steps (Split.cpp, Mix.cpp). They open no file and write nothing.
JobPlan planSplit(const SplitInput& input, qint32 pageCount);
JobPlan planMix(const MixInput& input, qint32 pagesA, qint32 pagesB);
// Merge takes every page of every file in list order: slot i is file i.
JobPlan planMerge(const MergeInput& input, const QVector<qint32>& pageCounts);

// The outputs a split or a mix would write, found before it writes any: the job's
// own steps run once on this engine, which copies no page and writes nothing, it
// only notes the pages appended and the names saved. So the names checked up front
// and the plan the window shows are exactly what the real run writes, with no
// second copy of the rules that decide them.
class PlannedOutputs final : public JobEngine {
public:
    // The page counts of the sources in slots 0 and 1, as the real engine read them;
    // the progress counts pages as the real engine does.
    PlannedOutputs(qint32 pagesA, qint32 pagesB, int progressPageOffset = 0)
        : pages_{pagesA, pagesB}
        , progressPageOffset_(progressPageOffset)
    {}

    const QVector<PlannedOutput>& outputs() const { return outputs_; }

    void openSource(int, const SourceFile&, SourceUse) override {}
    qint32 sourcePageCount(int slot) override { return pages_[slot == 0 ? 0 : 1]; }
    void closeSource(int) override {}
    void beginOutput(bool) override { current_.clear(); }
    void appendPage(int slot, qint32 page) override { current_.append({slot, page}); }
    qint32 outputPageCount() override { return static_cast<qint32>(current_.size()); }
    void addSourceOutline(int, const QString&) override {}
    void saveOutput(const QString& path, const OutputFinishing&) override;
    void discardOutput() override { current_.clear(); }
    int progressPageOffset() const override { return progressPageOffset_; }

private:
    qint32 pages_[2];
    int progressPageOffset_;
    QVector<PlannedPage> current_;
    QVector<PlannedOutput> outputs_;
};

// A host that shows nothing, for the planning run: its messages (a page range
// skipped, ...) are the real run's to show. It keeps them for a plan to list.
class SilentJobHost final : public JobHost, private Prompts {
public:
    Prompts& prompts() override { return *this; }
    QString translate(const QString&) override { return {}; }
    const QStringList& messages() const { return messages_; }

private:
    void showMessage(const QString& text) override { messages_.append(text); }
    QString askPassword(const QString&, const QString&) override { return {}; }
    QStringList messages_;
};
