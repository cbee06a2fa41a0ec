#include "jobs/JobProgress.h"

int percentHalfEven(qint64 part, qint64 whole)
{
    const qint64 scaled = part * 100;
    qint64 quotient = scaled / whole;
    const qint64 twiceRest = (scaled % whole) * 2;
    if (twiceRest > whole || (twiceRest == whole && (quotient % 2) != 0))
        ++quotient;
    return static_cast<int>(quotient);
}

void ProgressDisplay::show()
{
    if (visible_)
        return;
    visible_ = true;
    host_.setProgressVisible(true);
}

void ProgressDisplay::hide()
{
    if (!visible_)
        return;
    visible_ = false;
    host_.setProgressVisible(false);
}

void ProgressDisplay::set(int percent)
{
    if (percent == value_)
        return;
    value_ = percent;
    host_.setProgress(percent);
}

void advanceProgressOver(ProgressDisplay& progress, qint64 from, qint64 count, qint64 whole)
{
    const qint64 end = from + count;
    qint64 index = from;
    while (index < end) {
        const int value = percentHalfEven(index, whole);
        progress.set(value);
        // First index whose value is above `value`: index * 100 / whole reaches
        // value + 1/2, i.e. index * 200 >= (2 * value + 1) * whole; a tie may still
        // round down to an even value, hence the short walk.
        const qint64 bound = (2 * qint64(value) + 1) * whole;
        qint64 next = (bound + 199) / 200;
        while (next <= index || (next < end && percentHalfEven(next, whole) <= value))
            ++next;
        index = next;
    }
}
