#pragma once

// The document information dictionary (the trailer's /Info), written by the
// finishing and by the document server's information object alike.

#include <QString>

class QPDF;

// Sets the text entry `key` (such as "/Producer") of the document information,
// made when the document has none.
void setInformationText(QPDF& doc, const char* key, const QString& text);
// Sets the date entry `key` ("/CreationDate", "/ModDate") to `pdfDate`
// (currentPdfDate()).
void setInformationDate(QPDF& doc, const char* key, const QString& pdfDate);
