#pragma once

#include <QString>

// The progress of a subcommand's job on standard error. On a terminal one line is
// redrawn in place and cleared at the end; elsewhere (asked for with
// --progress=always) each change is a line of its own, for a log.
class ProgressLine {
public:
    // `shown` false: draws nothing. `label` names the job, like "split report.pdf".
    ProgressLine(bool shown, bool terminal, QString label);

    void setPercent(int percent);
    void setSource(int index, int count, const QString& name);  // merge: the file it reads
    // Clears a line drawn on the terminal, so that a message can take its place.
    void clear();
    bool shown() const { return shown_; }

private:
    void draw(const QString& text);

    bool shown_;
    bool terminal_;
    QString label_;
    QString last_;
    bool drawn_ = false;
};
