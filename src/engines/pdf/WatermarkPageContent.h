#pragma once

// A page's own content as the watermark sees it: whether it ends cleanly, so
// that a drawing appended after it is read as drawing, and the page's content
// as one form XObject for pages where it does not.
//
// Readers take a page's content streams as one sequence of tokens: an array, a
// dictionary, a string or an inline image left open at its end swallows whatever
// is appended, and a "Q" without its "q" undoes the save meant to keep the page's
// state from the picture. Drawn as a form, the page's content is read on its own
// and its state is restored after it, whatever it holds.

#include <qpdf/QPDFObjectHandle.hh>

#include <cstddef>
#include <vector>

class QPDF;

struct PageContentEnd {
    // Every array, dictionary, string, inline image and text object is closed,
    // and no "Q" restores more than the content saved.
    bool closed = true;
    // The "q" left without their "Q" (when closed).
    int openSaves = 0;
};

// Content past this many decoded bytes is not read (memory and time bound): such
// a page counts as closed, and its content stays as it is stored.
constexpr size_t maxContentRead = size_t(32) << 20;

// Reads the streams' tokens, decoded, in order. Measured on 200 full-page image
// pages: about 3 ms of a finishing of 175 ms. Streams qpdf cannot decode count
// as closed: nothing better can be done with them than today's drawing.
PageContentEnd readPageContentEnd(const std::vector<QPDFObjectHandle>& contents);

// A form XObject in doc drawing `contents` one after the other with `resources`,
// clipped to `bbox` (the page's media box). Its data is read from the streams
// when the document is written, so no copy is held meanwhile.
QPDFObjectHandle pageContentAsForm(QPDF& doc, const std::vector<QPDFObjectHandle>& contents, QPDFObjectHandle resources,
                                   QPDFObjectHandle bbox);
