#include "app/BusyJob.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace {

// The input a user gives a window, as opposed to drawing, timers and its close.
bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease: return true;
    default: return false;
    }
}

// The arrow over a message box shown while the wait cursor is on.
class ArrowCursor {
public:
    ArrowCursor() { QApplication::setOverrideCursor(Qt::ArrowCursor); }
    ~ArrowCursor() { QApplication::restoreOverrideCursor(); }
    ArrowCursor(const ArrowCursor&) = delete;
    ArrowCursor& operator=(const ArrowCursor&) = delete;
};

}  // namespace

BusyJob::BusyJob(QWidget& window, bool& running)
    : window_(window)
    , running_(running)
{
    running_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    qApp->installEventFilter(this);
}

BusyJob::~BusyJob()
{
    // A close clicked at the very end is recorded now, before a modal error box
    // that follows a failed job would swallow it.
    try {
        takePendingEvents();
    } catch (...) {}
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
    running_ = false;
}

void BusyJob::takePendingEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool BusyJob::eventFilter(QObject* watched, QEvent* event)
{
    if (!isUserInput(event->type()))
        return false;
    const bool ofWindow =
        watched == window_.windowHandle() || (watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == &window_);
    if (!ofWindow)
        return false;  // a message box of the job takes its input
    if (event->type() == QEvent::ShortcutOverride)
        event->accept();  // no shortcut fires either
    return true;
}

void BusyPrompts::showMessage(const QString& text)
{
    BusyJob::takePendingEvents();
    const ArrowCursor arrow;
    prompts_.showMessage(text);
}

QString BusyPrompts::askPassword(const QString& caption, const QString& prompt)
{
    BusyJob::takePendingEvents();
    const ArrowCursor arrow;
    return prompts_.askPassword(caption, prompt);
}

void BusyPrompts::showError(const QString& text)
{
    BusyJob::takePendingEvents();
    const ArrowCursor arrow;
    prompts_.showError(text);
}
