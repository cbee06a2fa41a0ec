#pragma once

// The few kinds of failure opening a PDF file is sorted into; each engine turns
// them into its own texts.

#include <exception>
#include <string>

enum class PdfOpenFailure {
    FileNotFound,         // missing, a folder, unreadable
    NotPdf,               // not PDF data, or damaged beyond repair
    PasswordRequired,     // encrypted, and no or a wrong password
    UnsupportedSecurity,  // a security handler or encryption qpdf does not know
    PageTree,             // opened, but its pages cannot be found
    Unknown,
};

class PdfOpenError : public std::exception {
public:
    PdfOpenError(PdfOpenFailure kind, std::string detail)
        : kind_(kind)
        , detail_(std::move(detail))
    {}
    PdfOpenFailure kind() const noexcept { return kind_; }
    // qpdf's own description, for texts that show the reason.
    const std::string& detail() const noexcept { return detail_; }
    const char* what() const noexcept override { return detail_.c_str(); }

private:
    PdfOpenFailure kind_;
    std::string detail_;
};

// Sorts an exception thrown by qpdf while opening or reading a file.
PdfOpenFailure classifyQpdfFailure(const std::exception& error);
