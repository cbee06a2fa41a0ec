// The window program of Folioweave (folioweave-window). The program as started,
// folioweave (launcher/main.cpp), answers the quiet forms and the console-only
// answers itself and starts this one in its place for every window form.

#include "app/Startup.h"
#include "cli/CommandLine.h"
#include "cli/HeadlessForm.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    const QStringList arguments = programArguments(argc, argv);
    if (isRemoveSwitch(arguments))  // also when started directly
        return 0;
    if (refuseUnreadableArguments(argc, argv))
        return clsUsageError;
    if (commandLineAnswersAlone(arguments)) {  // no window, and no setting read or written
        QCoreApplication application(argc, argv);
        return runCommandLineWithoutWindow(arguments);
    }
    return runWindowProgram(argc, argv, arguments);
}
