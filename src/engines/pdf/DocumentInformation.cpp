/*
 * Sets single entries of the trailer's /Info dictionary, creating it when needed.
 */
#include "engines/pdf/DocumentInformation.h"

#include <qpdf/QPDF.hh>

namespace {

QPDFObjectHandle informationOf(QPDF& doc)
{
    QPDFObjectHandle trailer = doc.getTrailer();
    QPDFObjectHandle info = trailer.getKey("/Info");
    if (!info.isDictionary()) {
        // Made indirect, as the trailer's /Info should be a reference.
        info = doc.makeIndirectObject(QPDFObjectHandle::newDictionary());
        trailer.replaceKey("/Info", info);
    }
    return info;
}

}  // namespace

void setInformationText(QPDF& doc, const char* key, const QString& text)
{
    informationOf(doc).replaceKey(key, QPDFObjectHandle::newUnicodeString(text.toStdString()));
}

void setInformationDate(QPDF& doc, const char* key, const QString& pdfDate)
{
    // Stored byte for byte, whereas setInformationText lets qpdf choose an encoding for the text.
    informationOf(doc).replaceKey(key, QPDFObjectHandle::newString(pdfDate.toStdString()));
}
