/*
 * Turns one typed password into the distinct byte strings that PdfSourceFile::open tries in turn,
 * moving on only while qpdf reports a wrong password. Each encoding goes through one helper that
 * drops duplicates and keeps the order.
 */
#include "engines/pdf/PasswordEncodings.h"

#include <qpdf/QUtil.hh>

#include <algorithm>

namespace {

bool isAscii(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The password as AES-256 (R6) files store it: prepared by SASLprep (RFC 4013),
// i.e. characters that map to nothing removed, other spaces made blanks, NFKC.
QString saslPrepared(const QString& password)
{
    QString mapped;
    for (QChar c : password) {
        const char16_t u = c.unicode();
        const bool toNothing = u == 0x00AD || u == 0x034F || u == 0x1806 || (u >= 0x180B && u <= 0x180D)
                               || (u >= 0x200B && u <= 0x200D) || u == 0x2060 || (u >= 0xFE00 && u <= 0xFE0F) || u == 0xFEFF;
        if (toNothing)
            continue;
        const bool space =
            u == 0x00A0 || u == 0x1680 || (u >= 0x2000 && u <= 0x200A) || u == 0x202F || u == 0x205F || u == 0x3000;
        mapped += space ? QChar(u' ') : c;
    }
    return mapped.normalized(QString::NormalizationForm_KC);
}

}  // namespace

std::vector<std::string> passwordCandidates(const QString& password)
{
    std::vector<std::string> candidates;
    auto add = [&](const std::string& candidate) {
        if (std::find(candidates.begin(), candidates.end(), candidate) == candidates.end())
            candidates.push_back(candidate);
    };
    const std::string utf8 = password.toStdString();
    // Added even when the password is empty, so the list has at least one entry and the file is
    // tried at least once.
    add(utf8);
    if (isAscii(utf8))
        return candidates;
    add(saslPrepared(password).toStdString());
    std::string pdfDoc;
    // For "é" this adds the byte E9 after the UTF-8 bytes C3 A9; Latin-1 then gives E9 again,
    // which is dropped.
    if (QUtil::utf8_to_pdf_doc(utf8, pdfDoc))
        add(pdfDoc);
    const QByteArray latin1 = password.toLatin1();
    // toLatin1 replaces what it cannot represent, so only a password that survives the round trip
    // is added.
    if (QString::fromLatin1(latin1) == password)
        add(latin1.toStdString());
    for (const auto& repaired : QUtil::possible_repaired_encodings(utf8))
        add(repaired);
    return candidates;
}
