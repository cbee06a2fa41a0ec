/*
 * Maps a qpdf exception to a PdfOpenFailure by its dynamic type and, for QPDFExc, by its error
 * code; what fits neither becomes Unknown.
 */
#include "engines/pdf/PdfOpenError.h"

#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFSystemError.hh>

PdfOpenFailure classifyQpdfFailure(const std::exception& error)
{
    if (auto qpdfError = dynamic_cast<const QPDFExc*>(&error)) {
        switch (qpdfError->getErrorCode()) {
        case qpdf_e_system: return PdfOpenFailure::FileNotFound;
        case qpdf_e_password: return PdfOpenFailure::PasswordRequired;
        case qpdf_e_unsupported: return PdfOpenFailure::UnsupportedSecurity;
        case qpdf_e_damaged_pdf:
        case qpdf_e_object:
        case qpdf_e_linearization: return PdfOpenFailure::NotPdf;
        case qpdf_e_pages: return PdfOpenFailure::PageTree;
        default: return PdfOpenFailure::Unknown;
        }
    }
    // Not derived from QPDFExc, so it carries no qpdf error code and needs a test of its own.
    if (dynamic_cast<const QPDFSystemError*>(&error))
        return PdfOpenFailure::FileNotFound;
    return PdfOpenFailure::Unknown;
}
