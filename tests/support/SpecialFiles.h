#pragma once

// Files that are not regular files, made where a test needs one: what an output
// path or a picture path must never be taken for.

#include <QString>

// A named pipe at path; false when it cannot be made.
bool makeFifo(const QString& path);
// A bound Unix-domain socket's name at path (the socket itself is closed at once);
// false when it cannot be made, or the path is too long for a socket name.
bool makeSocket(const QString& path);
