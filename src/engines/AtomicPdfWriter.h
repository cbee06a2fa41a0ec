#pragma once

#include <QString>
#include <functional>

class QPDF;
class QPDFWriter;

// Writes doc to path through a temporary file in the destination folder that
// becomes the target only when the whole write succeeded: a failing write (full
// disk, read-only folder, missing folder) leaves any file that was at path
// untouched and no temporary file behind. A file that is replaced is flushed to
// disk before the rename, so that a crash cannot lose both; a new file is not
// (on Linux it has no name until it is complete). Links at path are followed;
// a replaced file keeps its permissions. Throws EFileError with the system's text.
// `configure` may set options of the writer (encryption, ...) before it runs.
void writePdfAtomically(QPDF& doc, const QString& path,
                        const std::function<void(QPDFWriter&)>& configure = {});
