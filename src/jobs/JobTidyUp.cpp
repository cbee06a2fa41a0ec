#include "jobs/JobTidyUp.h"

#include "engines/facades/TPdf.h"
#include "jobs/JobProgress.h"

JobTidyUp::~JobTidyUp()
{
    const bool failed = std::uncaught_exceptions() > exceptionsAtStart_;
    // Nothing may escape a destructor; the error that ended the run is the one to report.
    try {
        if (engines_)
            engines_->closeAll();
    } catch (...) {}
    if (failed && progress_) {
        try {
            progress_->hide();
            progress_->set(0);
        } catch (...) {}
    }
}
