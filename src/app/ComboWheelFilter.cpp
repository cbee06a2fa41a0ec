/*
 * Filters the combo box's events so that wheel turns never reach it.
 */
#include "app/ComboWheelFilter.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>

ComboWheelFilter::ComboWheelFilter(QComboBox* combo)
    : QObject(combo)
    , combo_(combo)
{
    combo->installEventFilter(this);
}

bool ComboWheelFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != combo_ || event->type() != QEvent::Wheel)
        return false;
    if (combo_->view() && combo_->view()->isVisible())
        return false;  // the open list
    // Left unaccepted, the event is offered by Qt to the parent widget, which can scroll.
    event->ignore();
    return true;
}
