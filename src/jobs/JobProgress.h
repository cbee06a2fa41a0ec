#pragma once

#include "jobs/JobHost.h"

#include <QtGlobal>

// The nearest whole number to part * 100 / whole, halves to the even neighbour
// (2.5 -> 2, 3.5 -> 4). Exact integer arithmetic; part >= 0, whole > 0.
int percentHalfEven(qint64 part, qint64 whole);

// The page's progress bar as a job drives it. A bar shows a value, so setting the
// value it already shows changes nothing: only changes reach the host, which keeps
// a long run from flooding the window with repaints.
class ProgressDisplay {
public:
    explicit ProgressDisplay(JobHost& host)
        : host_(host)
    {}

    void show();
    void hide();
    void set(int percent);
    bool visible() const { return visible_; }

private:
    JobHost& host_;
    bool visible_ = false;
    int value_ = -1;  // unknown until first set
};

// Shows, in order, the values percentHalfEven(i, whole) takes for i from `from` to
// from + count - 1, each change once, in at most about 100 steps however large the
// count: the progress of a long stretch of entries that are skipped.
void advanceProgressOver(ProgressDisplay& progress, qint64 from, qint64 count, qint64 whole);
