#pragma once

// Internals of the document-server model shared by its implementation files.

#include "engines/facades/PdfServer.h"
#include "engines/pdf/DocumentOutput.h"

#include <qpdf/QPDFObjectHandle.hh>

class PdfSourceFile;
class DocumentOutput;

struct PdfPage::Impl {
    PdfDocument* owner = nullptr;
    QPDFObjectHandle page;  // the page dictionary in owner's QPDF
    // Keeps the page's document readable while the page object is held, and says
    // whether its pages may be added to another document.
    std::shared_ptr<PdfSourceFile> source;
    int openMode = -1;  // pdfModify, pdfImport, or -1 for a new document
    int index = -1;     // in its document, from 0
};

struct PdfDocument::Impl {
    std::shared_ptr<PdfSourceFile> file;
    int openMode = -1;
    std::unique_ptr<DocumentOutput> output;  // made when pages are added or the document saved
    QString userPassword;
    QString ownerPassword;

    DocumentOutput& documentOutput();
};
