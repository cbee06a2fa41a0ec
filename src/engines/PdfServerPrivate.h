#pragma once

// Internals of the document-server model shared by its implementation files.

#include "engines/PdfServer.h"

#include <qpdf/QPDFObjectHandle.hh>

struct PdfPage::Impl {
    PdfDocument* owner = nullptr;
    QPDFObjectHandle page;  // the page dictionary in owner's QPDF
};
