#pragma once

#include <QString>

// The system's own wording for a failure, the way the settings store reports it.
namespace SystemErrorText {
// strerror() text of an errno value, e.g. "Permission denied".
QString forErrno(int error);
// The message of a configuration value that cannot be written ("ERROR_CANTWRITE").
QString cantWrite();
// Why the settings file `file` cannot be written, found by looking at the file and its
// folder: "<system text> (<file>)". Falls back to a plain sentence when nothing
// on disk explains it.
QString forUnwritableFile(const QString& file);
}  // namespace SystemErrorText
