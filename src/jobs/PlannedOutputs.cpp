#include "jobs/PlannedOutputs.h"

void PlannedOutputs::saveOutput(const QString& path, const OutputFinishing&)
{
    names_.append(path);
    pagesInOutput_ = 0;
}
