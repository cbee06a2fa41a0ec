#pragma once

#include "jobs/JobEngine.h"
#include "jobs/JobHost.h"

#include <QStringList>

// The outputs a split or a mix would write, found before it writes any: the job's
// own steps run once on this engine, which copies no page and writes nothing, it
// only counts the pages appended and notes the names saved. So the names checked
// up front are exactly the names the real run writes, with no second copy of the
// rules that decide them.
class PlannedOutputs final : public JobEngine {
public:
    // The page counts of the sources in slots 0 and 1, as the real engine read them.
    PlannedOutputs(qint32 pagesA, qint32 pagesB) : pages_{pagesA, pagesB} {}

    const QStringList& names() const { return names_; }

    void openSource(int, const SourceFile&, SourceUse) override {}
    qint32 sourcePageCount(int slot) override { return pages_[slot == 0 ? 0 : 1]; }
    void closeSource(int) override {}
    void beginOutput(bool) override { pagesInOutput_ = 0; }
    void appendPage(int, qint32) override { ++pagesInOutput_; }
    qint32 outputPageCount() override { return pagesInOutput_; }
    void addSourceOutline(int, const QString&) override {}
    void saveOutput(const QString& path, const OutputFinishing&) override;
    void discardOutput() override { pagesInOutput_ = 0; }
    int progressPageOffset() const override { return 0; }

private:
    qint32 pages_[2];
    qint32 pagesInOutput_ = 0;
    QStringList names_;
};

// A host that shows nothing, for the planning run: its messages (a page range
// skipped, ...) are the real run's to show.
class SilentJobHost final : public JobHost, private Prompts {
public:
    Prompts& prompts() override { return *this; }
    QString translate(const QString&) override { return {}; }

private:
    void showMessage(const QString&) override {}
    QString askPassword(const QString&, const QString&) override { return {}; }
};
