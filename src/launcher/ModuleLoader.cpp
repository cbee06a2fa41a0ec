#include "launcher/ModuleLoader.h"

#include "FolioweaveBuild.h"
#include "launcher/ModuleInterface.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

// FOLIOWEAVE_COMMAND_LINE_FILE: the module's file name, from the build.

namespace {

constexpr char moduleFile[] = FOLIOWEAVE_COMMAND_LINE_FILE;

// Loads the module from the launcher's folder or the private folder beside it, as
// base/ProgramFolders finds the program's other parts. Null when it is in neither.
void* loadModule(char* path, size_t size)
{
    char program[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0)
        return nullptr;
    program[length] = '\0';
    char* slash = std::strrchr(program, '/');
    if (!slash)
        return nullptr;
    *slash = '\0';
    static constexpr const char* folders[] = {"", "/" FOLIOWEAVE_PRIVATE_DIR_FROM_PROGRAM};
    for (const char* folder : folders) {
        const int written = std::snprintf(path, size, "%s%s/%s", program, folder, moduleFile);
        if (written < 0 || static_cast<size_t>(written) >= size || ::access(path, F_OK) != 0)
            continue;
        // The module binds its own references at once (it is linked with -z now); the
        // libraries it brings bind as they were built, as when a program names them.
        // RTLD_NOW would bind every one of them at once: measured, slower.
        return ::dlopen(path, RTLD_LAZY | RTLD_LOCAL);
    }
    return nullptr;
}

}  // namespace

int runCommandLineModule(int argc, char** argv)
{
    char path[PATH_MAX + sizeof moduleFile + 64];
    path[0] = '\0';
    void* module = loadModule(path, sizeof path);
    if (!module) {
        const char* why = path[0] ? ::dlerror() : nullptr;
        if (why)
            std::fprintf(stderr, "Folioweave: the command-line part \"%s\" cannot be loaded: %s\n", path, why);
        else
            std::fprintf(stderr, "Folioweave: the command-line part %s is missing; reinstall Folioweave.\n", moduleFile);
        return 1;
    }
    const auto version = reinterpret_cast<FolioweaveModuleVersionFunction>(::dlsym(module, folioweaveModuleVersionSymbol));
    const auto run = reinterpret_cast<FolioweaveModuleMainFunction>(::dlsym(module, folioweaveModuleMainSymbol));
    if (!version || !run || std::strcmp(version(), FOLIOWEAVE_VERSION_TEXT) != 0) {
        std::fprintf(stderr, "Folioweave: the command-line part \"%s\" is of another version; reinstall Folioweave.\n", path);
        return 1;
    }
    return run(argc, argv);
}
