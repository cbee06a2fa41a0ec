#pragma once

// The command-line module (the program on Qt Core and qpdf): beside the launcher in
// the build tree, in the program's private library folder once installed.

// Loads the module and runs it with the launcher's arguments. When it cannot be
// loaded, or is of another version, says why on standard error and returns 1.
int runCommandLineModule(int argc, char** argv);
