// Folioweave: merge, split and mix PDF files page by page.
//
// The program as it is started. The quiet command-line forms and the console-only
// answers run here, on Qt Core alone; every other form is the window program,
// started in this process's place. So a command-line job never loads the widget
// libraries, nor Qt Gui and the X11, GL and font libraries behind them.
//
// Measured (RelWithDebInfo, hyperfine, 60 runs, on a 15-core machine at a load of
// about 8): "--version" takes 14 ms here against 27 ms in one program linking the
// window libraries, and a quiet merge of two ten-page files 18 ms against 32 ms.
// Folding the two programs into one would make every quiet run twice as slow.

#include "cli/CommandLine.h"
#include "cli/HeadlessForm.h"
#include "launcher/WindowProgram.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    const QStringList arguments = programArguments(argc, argv);
    // "/remove" ends the program before anything of it runs: no setting is read or written.
    if (isRemoveSwitch(arguments))
        return 0;
    if (refuseUnreadableArguments(argc, argv))
        return clsUsageError;
    if (commandLineNeedsNoWindow(arguments)) {
        QCoreApplication application(argc, argv);
        return runCommandLineWithoutWindow(arguments);
    }
    return startWindowProgram(argv);
}
