#pragma once

#include <QString>
#include <functional>

class QPDF;
class QPDFWriter;

// Writes doc to path through a temporary file in the destination folder that is
// renamed over the target only when the whole write succeeded: a failing write
// (full disk, read-only folder, missing folder) leaves any file that was at path
// untouched and no temporary file behind. Throws EFileError with the system's text.
// `configure` may set options of the writer (encryption, ...) before it runs.
void writePdfAtomically(QPDF& doc, const QString& path,
                        const std::function<void(QPDFWriter&)>& configure = {});
