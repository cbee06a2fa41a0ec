// Folioweave: merge, split and mix PDF files page by page.

#include "app/Startup.h"
#include "cli/CommandLine.h"
#include "cli/HeadlessForm.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    const QStringList arguments = programArguments(argc, argv);
    // "/remove" ends the program before anything of it runs: no setting is read or written.
    if (isRemoveSwitch(arguments))
        return 0;
    // The quiet forms and the console-only answers need no display and start no widget.
    if (commandLineNeedsNoWindow(arguments)) {
        QCoreApplication application(argc, argv);
        return runCommandLineWithoutWindow(arguments);
    }
    return runWindowProgram(argc, argv, arguments);
}
