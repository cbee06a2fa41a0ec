// The program past the launcher's own answers: the quiet command-line forms and the
// subcommands run here, on Qt Core alone; every other form is the window program,
// started in this process's place. So a command-line job never loads the widget
// libraries, nor Qt Gui and the X11, GL and font libraries behind them.
//
// Measured (RelWithDebInfo, hyperfine, 60 runs, on a 15-core machine at a load of
// about 8): "--version" took 14 ms here against 27 ms in one program linking the
// window libraries, and a quiet merge of two ten-page files 18 ms against 32 ms.
// Folding the two programs into one would make every quiet run twice as slow.

#include "FolioweaveBuild.h"
#include "cli/CommandLine.h"
#include "cli/HeadlessForm.h"
#include "launcher/ModuleInterface.h"
#include "launcher/WindowProgram.h"

#include <QCoreApplication>

#include <type_traits>

extern "C" __attribute__((visibility("default"))) const char* folioweave_command_line_version()
{
    return FOLIOWEAVE_VERSION_TEXT;
}

extern "C" __attribute__((visibility("default"))) int folioweave_command_line_main(int argc, char** argv)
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

static_assert(std::is_same_v<decltype(&folioweave_command_line_version), FolioweaveModuleVersionFunction>);
static_assert(std::is_same_v<decltype(&folioweave_command_line_main), FolioweaveModuleMainFunction>);
