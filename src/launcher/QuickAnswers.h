#pragma once

// The answers the launcher gives before it loads the core: "--version", "-h",
// "--help" and "/remove" as the first argument, each exactly as the command line
// gives it (cli/CommandLine). Only when every argument is plain ASCII: such bytes
// read back unchanged in any locale, so no argument would have been refused; any
// other argument is left to the core's checks.

// True when the arguments were answered; *exitCode is then the program's status.
bool answerBeforeCore(int argc, char** argv, int* exitCode);
