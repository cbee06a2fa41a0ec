#pragma once

#include <QStringList>

// The program's start, in its order:
//   1. the arguments are taken (programArguments in cli/CommandLine.h);
//   2. "/remove" as the first argument ends the program with 0 before anything else
//      (isRemoveSwitch in cli/CommandLine.h; both programs' main() check it first);
//   3. the application object, the main window FormTest (FormCreate runs);
//   4. the Protect Documents dialog settingsForm, hidden;
//   5. the command line (TFormTest::_runCommandLine), which may end the program;
//   6. the message loop, which shows the window (FormShow runs).
// The quiet command-line forms need no display: the program as started
// (launcher/main.cpp) runs them itself, and starts the window program, whose
// main() runs these steps, only for the window forms.

// Steps 3-6 for the window forms; returns the exit code.
int runWindowProgram(int& argc, char** argv, const QStringList& arguments);
