// Folioweave: merge, split and mix PDF files page by page.
//
// The program as it is started, on the C library alone: it
// answers "--version", "-h", "--help" and "/remove" itself, and starts the rest of
// the program, the command-line program on Qt Core and qpdf, in its place only for
// every other form. Loading Qt Core and the libraries behind it is most of a quiet
// run's start: measured (Release, 20 runs in turn, at a load of about 11),
// "--version" takes 3.3 ms and 1.7 MB here against 14.4 ms and 16 MB when the
// launcher linked the core; starting the second program costs a quiet merge about
// 0.7 ms.

#include "launcher/CommandLineStart.h"
#include "launcher/QuickAnswers.h"

int main(int argc, char** argv)
{
    int exitCode = 0;
    if (answerBeforeCore(argc, argv, &exitCode))
        return exitCode;
    return startCommandLineProgram(argv);
}
