#include "launcher/CommandLineStart.h"

#include "FolioweaveBuild.h"
#include "launcher/LauncherHandOver.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

// FOLIOWEAVE_COMMAND_LINE_FILE: the program's file name, from the build.

namespace {

constexpr char programFile[] = FOLIOWEAVE_COMMAND_LINE_FILE;

// Finds the program in the launcher's folder or the private folder beside it, as
// base/ProgramFolders finds the program's other parts. False when it is in neither.
bool findProgram(char* path, size_t size)
{
    char launcher[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", launcher, sizeof launcher - 1);
    if (length <= 0)
        return false;
    launcher[length] = '\0';
    char* slash = std::strrchr(launcher, '/');
    if (!slash)
        return false;
    *slash = '\0';
    static constexpr const char* folders[] = {"", "/" FOLIOWEAVE_PRIVATE_DIR_FROM_PROGRAM};
    for (const char* folder : folders) {
        const int written = std::snprintf(path, size, "%s%s/%s", launcher, folder, programFile);
        if (written >= 0 && static_cast<size_t>(written) < size && ::access(path, F_OK) == 0)
            return true;
    }
    return false;
}

}  // namespace

int startCommandLineProgram(char** argv)
{
    char path[PATH_MAX + sizeof programFile + 64];
    if (!findProgram(path, sizeof path)) {
        std::fprintf(stderr, "Folioweave: the command-line part %s is missing; reinstall Folioweave.\n", programFile);
        return 1;
    }
    ::setenv(folioweaveLauncherVersionVariable, FOLIOWEAVE_VERSION_TEXT, 1);
    ::execv(path, argv);
    std::fprintf(stderr, "Folioweave: the command-line part \"%s\" cannot be started: %s\n", path, std::strerror(errno));
    return 1;
}
