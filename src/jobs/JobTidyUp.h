#pragma once

#include <exception>

class ProgressDisplay;
struct PdfEngines;

// Leaves the shared state as the next job needs it, however a run ends: the TPdf
// instances closed with their passwords emptied (a job that failed half-way would
// otherwise leave PdfNew or Pdf active, and the next job would fail with the
// wrong-state error), and, when the run ends on an error, the progress bar hidden
// and reset. The error itself travels on unchanged.
class JobTidyUp {
public:
    JobTidyUp(PdfEngines* engines, ProgressDisplay* progress)
        : engines_(engines)
        , progress_(progress)
        , exceptionsAtStart_(std::uncaught_exceptions())
    {}
    ~JobTidyUp();
    JobTidyUp(const JobTidyUp&) = delete;
    JobTidyUp& operator=(const JobTidyUp&) = delete;

private:
    PdfEngines* engines_;
    ProgressDisplay* progress_;
    int exceptionsAtStart_;
};
