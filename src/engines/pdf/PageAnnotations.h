#pragma once

// Keeps every annotation of a document on one page: a page copied twice (or pages
// of a source that share annotation objects) would otherwise show the same
// annotation objects, whose /P can name one page only and which viewers edit on
// both pages at once.

#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <map>

class QPDF;

class PageAnnotations {
public:
    explicit PageAnnotations(QPDF& document)
        : document_(document)
    {}

    // Gives `page` its own copy of each of its annotations that is already on
    // another page (the copy's /P names `page`; its popup and replies point at the
    // copies beside it) and claims the others for it. A form field's widget copied
    // so becomes a second widget of the same field: both pages show one value, and
    // the form keeps one field of that name. Reads a damaged /Annots as far as it
    // goes; entries that are no annotation are left as they are.
    void claim(QPDFObjectHandle page);

private:
    QPDFObjectHandle copyFor(QPDFObjectHandle annot, QPDFObjectHandle page);

    QPDF& document_;
    std::map<QPDFObjGen, QPDFObjGen> owners_;  // annotation -> the page it is on
};
