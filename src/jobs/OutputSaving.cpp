#include "jobs/OutputSaving.h"

#include "jobs/JobEngine.h"
#include "jobs/JobHost.h"

void saveOutputAndTell(JobEngine& engine, JobHost& host, const QString& path, const OutputFinishing& finishing)
{
    // Counted before the save, which closes the output; finishing adds no page.
    const qint32 pages = engine.outputPageCount();
    engine.saveOutput(path, finishing);
    host.outputSaved(path, pages);
}
