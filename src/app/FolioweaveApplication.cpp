/*
 * Names the application, sets its icon and wraps event delivery, so that an exception thrown by a
 * handler ends in a modal message box.
 */
#include "app/FolioweaveApplication.h"

#include "app/Glyphs.h"
#include "base/EngineError.h"

#include <QMessageBox>

namespace {

void showUnhandledError(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    // Left to guess the format, Qt would render an error text that looks like HTML as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace

FolioweaveApplication::FolioweaveApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setApplicationDisplayName(QStringLiteral("Folioweave"));
    setDesktopFileName(QStringLiteral("folioweave"));
    setWindowIcon(Glyphs::windowIcon());
}

bool FolioweaveApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const FolioweaveError& error) {
        showUnhandledError(error.message());
    } catch (const std::exception& error) {
        showUnhandledError(QString::fromLocal8Bit(error.what()));
    }
    // Reached only after a caught exception: the event counts as not handled.
    return false;
}
