#pragma once

// Where the program's own parts lie (the window program, the picture reader
// module): beside the running program, as in the build tree, then in its private
// folder, lib/folioweave of the installed tree. Read from the kernel, so no
// application object is needed.

#include <QStringList>

// The two folders, in that order; empty when the running program is unknown.
QStringList programPartFolders();
