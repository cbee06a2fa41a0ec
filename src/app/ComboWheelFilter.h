#pragma once

#include <QObject>

class QComboBox;

// A turn of the mouse wheel over a closed drop-down changes nothing: a user
// scrolling the window past it must not switch its choice. Opened by a click, the
// list scrolls as usual.
class ComboWheelFilter : public QObject {
public:
    // Installs itself on `combo`, which owns it.
    explicit ComboWheelFilter(QComboBox* combo);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QComboBox* combo_;
};
