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
#include "launcher/LauncherHandOver.h"
#include "launcher/WindowProgram.h"

#include <QCoreApplication>

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// Started by a launcher of another build (a half-finished upgrade, say): refused.
// Started some other way, it runs.
bool startedByAnotherLauncher()
{
    const char* launcher = std::getenv(folioweaveLauncherVersionVariable);
    if (!launcher)
        return false;
    const bool same = std::strcmp(launcher, FOLIOWEAVE_VERSION_TEXT) == 0;
    ::unsetenv(folioweaveLauncherVersionVariable);  // not passed on to what this program starts
    if (same)
        return false;
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    path[length > 0 ? length : 0] = '\0';
    std::fprintf(stderr, "Folioweave: the command-line part \"%s\" is of another version; reinstall Folioweave.\n", path);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (startedByAnotherLauncher())
        return 1;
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
