#pragma once

#include <QStringList>

// "folioweave split ...", "folioweave mix ..." and "folioweave merge ...": every job
// from the command line with its options, for scripts. They fill the same job
// inputs as the window (the lists through the same adding and inspection, the
// options of its pages) and run the same jobs, without any window.

// The first argument is exactly "split", "mix" or "merge".
bool isSubcommand(const QStringList& arguments);

// Runs the subcommand (`arguments` as the program got them); needs a
// QCoreApplication. Returns the exit status: 0 done, 1 the job refused or failed,
// 2 invalid parameters or a missing file.
int runSubcommand(const QStringList& arguments);
