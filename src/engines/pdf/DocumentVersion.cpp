#include "engines/pdf/DocumentVersion.h"

#include <qpdf/QPDF.hh>

#include <cctype>
#include <climits>
#include <string>

namespace {

// Reads a run of digits at `at`; false when there is none.
bool readNumber(const std::string& text, size_t& at, int& value)
{
    const size_t start = at;
    long long number = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
        if (number <= INT_MAX)
            number = number * 10 + (text[at] - '0');
        ++at;
    }
    value = number > INT_MAX ? INT_MAX : static_cast<int>(number);
    return at > start;
}

}  // namespace

PDFVersion documentVersion(QPDF& doc)
{
    // Leading blanks, "<major>.<minor>", anything after; 1.3 when the header says
    // nothing readable, as qpdf reads it.
    const std::string text = doc.getPDFVersion();
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    int major = 1;
    int minor = 3;
    int readMajor = 0;
    int readMinor = 0;
    if (readNumber(text, at, readMajor) && at < text.size() && text[at] == '.' && readNumber(text, ++at, readMinor)) {
        major = readMajor;
        minor = readMinor;
    }
    return PDFVersion(major, minor, doc.getExtensionLevel());
}
