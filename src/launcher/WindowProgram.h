#pragma once

// The window program (folioweave-window): beside this program in the build tree,
// in the program's private library folder once installed.

#include <QString>

// Where the window program is; empty when it is in neither place.
QString windowProgramPath();

// Replaces this process by the window program with the same arguments (argv[0]
// included, so the window's name and class stay "folioweave"). Returns only when
// it cannot be started: the reason is on standard error, and the result is 1.
int startWindowProgram(char** argv);
