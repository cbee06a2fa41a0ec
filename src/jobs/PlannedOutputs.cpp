/*
 * Collects page lists per output path in memory, for the planning run and for merge.
 */
#include "jobs/PlannedOutputs.h"

QStringList JobPlan::paths() const
{
    QStringList names;
    names.reserve(outputs.size());
    for (const PlannedOutput& output : outputs)
        names.append(output.path);
    return names;
}

// Clearing the noted pages keeps them out of the next output.
void PlannedOutputs::saveOutput(const QString& path, const OutputFinishing&)
{
    outputs_.append({path, current_});
    current_.clear();
}

JobPlan planMerge(const MergeInput& input, const QVector<qint32>& pageCounts)
{
    JobPlan plan;
    PlannedOutput output{input.outputPath, {}};
    // Page counts {2, 1} give (0,1), (0,2), (1,1).
    for (int slot = 0; slot < pageCounts.size(); ++slot)
        for (qint32 page = 1; page <= pageCounts[slot]; ++page)
            output.pages.append({slot, page});
    plan.outputs.append(output);
    return plan;
}
