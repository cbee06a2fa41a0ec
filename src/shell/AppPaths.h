#pragma once

#include <QString>

// Where the program finds its data: beside the executable first (a build folder or
// an unpacked copy), then the installed data folder (share/folioweave).
namespace AppPaths {
// The folder holding "languages/" and "testFile.pdf", ending with the separator.
QString dataFolder();
// The same for a program in `programFolder` (ending with the separator): beside it,
// then share/folioweave of the prefix that holds it in bin/ or in the private
// folder lib/folioweave, then the folder configured at build time.
QString dataFolderFor(const QString& programFolder);
// The executable's own folder, ending with the separator.
QString executableFolder();
}  // namespace AppPaths
