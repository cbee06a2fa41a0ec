#pragma once

// The command-line program (on Qt Core and qpdf): beside the launcher in the build
// tree, in the program's private library folder once installed.

// Starts the command-line program in this process's place, with the launcher's
// arguments. Returns only when it cannot be started, with 1, having said why on
// standard error.
int startCommandLineProgram(char** argv);
