#pragma once

#include <QString>

#include <string>
#include <vector>

// The byte strings a typed password may stand for, the likeliest first. Encryption
// up to R4 takes the password in PDFDocEncoding (older writers used the system's
// code page), R5 and R6 take UTF-8 after normalisation; qpdf compares the bytes it
// is given.
std::vector<std::string> passwordCandidates(const QString& password);
