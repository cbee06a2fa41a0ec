#pragma once

#include "engines/pdf/OutputProtection.h"

// Finishes the PDF file at path in place, through the document server's own
// operations: opened for changing (without a password), the stamp and the two
// dates set in its information, both passwords set in its security settings when
// outputs get one, the watermark picture loaded once and drawn on every page
// through a drawing surface of the page (the position converted for each page),
// and saved back atomically. Any error ends it at once, before the save: the file
// stays as it was, and the error is thrown on (EOleException, EConvertError).
void protectOutputFile(const QString& path, const ProtectionSettings& settings);
