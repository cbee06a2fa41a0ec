#pragma once

#include "base/Prompts.h"

#include <QObject>

class QWidget;

// A job runs inside the click that started it, handling the window's events only
// to draw its progress. While it runs:
// - the wait cursor shows (restored however the job ends);
// - the window's own input (mouse, keys, wheel, drops) is held back, so no second
//   job starts and no list or option changes under the running one;
// - everything else is handled, among it a close of the window, which the window
//   records and carries out when the job has ended (see TFormTest::closeEvent).
class BusyJob : public QObject {
public:
    // `running` is true for the life of this object.
    BusyJob(QWidget& window, bool& running);
    ~BusyJob() override;

    BusyJob(const BusyJob&) = delete;
    BusyJob& operator=(const BusyJob&) = delete;

    // Handles what is waiting (a close of the window among it) with the window's
    // input still held back: a job without progress handles nothing else.
    static void takePendingEvents();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    bool& running_;
};

// The prompts of a running job: pending events are taken before each one (so a
// close asked for meanwhile is recorded, not dropped by the modal box), and the
// ordinary arrow shows over the box instead of the wait cursor.
class BusyPrompts : public Prompts {
public:
    explicit BusyPrompts(Prompts& prompts)
        : prompts_(prompts)
    {}

    void showMessage(const QString& text) override;
    QString askPassword(const QString& caption, const QString& prompt) override;
    void showError(const QString& text) override;

private:
    Prompts& prompts_;
};
