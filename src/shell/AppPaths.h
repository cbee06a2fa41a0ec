#pragma once

#include <QString>

// Where the program finds its data: beside the executable first (a build folder or
// an unpacked copy), then the installed data folder (share/folioweave).
namespace AppPaths {
// The folder holding "languages/" and "testFile.pdf", ending with the separator.
QString dataFolder();
// The executable's own folder, ending with the separator.
QString executableFolder();
}  // namespace AppPaths
