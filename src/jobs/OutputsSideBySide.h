#pragma once

// The outputs of a job built on several threads at once, each thread with an
// engine and a reading of the source of its own (qpdf documents are not shared
// between threads), and named one after another in the job's order.
//
// What a user sees is what the job's own steps, run one output after another,
// would show: the outputs appear in order, each told to the host as it is named,
// the progress takes the values those steps set, and a run that fails on an output
// names every output before it and none after it (those built ahead vanish
// unnamed). The steps are first run on a planning engine (PlannedOutputs) that
// notes the pages and the progress of each output; the threads then build exactly
// those.

#include "jobs/JobEngine.h"

#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

class JobHost;
class OutputFinishing;
class ProgressDisplay;

// One output to build: the pages of source slot 0 it takes, in order, and the
// progress values the job's steps set before it is saved (percentages, or the
// bar shown or hidden).
struct SideBySideOutput {
    static constexpr int kProgressShown = -1;
    static constexpr int kProgressHidden = -2;

    QString path;
    QVector<qint32> pages;
    QVector<int> progressBefore;
};

// An engine of its own for another thread, with nothing open.
using WorkerEngineMaker = std::function<std::shared_ptr<JobEngine>()>;

// The threads a job builds its outputs on, at most (1: one after another). By
// default the machine's processors, up to 2. For tests; 0 restores the default.
void setOutputThreads(int threads);
int outputThreads();

// True when building `outputs` side by side pays: more than one thread to be had,
// and enough outputs to make up for each thread's reading of the source.
bool outputsSideBySidePay(int outputs);

// Builds and names `outputs`: on `jobEngine` (its source open in slot 0) on one
// thread, and on engines from `makeEngine` on others, each opening `source` itself
// (one whose file is no longer as it was, or that cannot open it, takes no output).
// `progressAfter` are the values set after the last output. Throws the error of
// the first output that fails, once every output before it is named.
void writeOutputsSideBySide(JobEngine& jobEngine, const WorkerEngineMaker& makeEngine, const SourceFile& source,
                            const std::vector<SideBySideOutput>& outputs, const QVector<int>& progressAfter, JobHost& host,
                            ProgressDisplay& progress, const OutputFinishing& finishing);
