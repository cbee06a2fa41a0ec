#pragma once

#include <QApplication>

// The application object of the window program. An error that escapes an event
// handler ends that handler only: its text is shown in a message box (the
// application's default error display) and the program goes on.
class FolioweaveApplication : public QApplication {
public:
    FolioweaveApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
