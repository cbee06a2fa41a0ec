/*
 * Makes a label act as a link for mouse and keyboard: press and release are paired through
 * pressed_ into one click, while Enter or Space emits linkClicked at once.
 */
#include "app/LinkLabel.h"

#include <QKeyEvent>
#include <QMouseEvent>

LinkLabel::LinkLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);  // reachable from the keyboard, opened with Enter or Space
    // Only the underline is set: family and size still come from the page.
    QFont underlined;
    underlined.setUnderline(true);
    setFont(underlined);
    QPalette p = palette();
    // A label paints its text in the WindowText role, so the palette's link colour is copied
    // there.
    p.setColor(QPalette::WindowText, p.color(QPalette::Link));
    setPalette(p);
}

void LinkLabel::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // Dragging off the label before letting go cancels the click, as does releasing another
    // button.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    QLabel::mouseReleaseEvent(event);
    if (click)
        Q_EMIT linkClicked(address());
}

void LinkLabel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT linkClicked(address());
        return;
    }
    QLabel::keyPressEvent(event);
}
