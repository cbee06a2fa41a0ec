#pragma once

// What may be copied from a source into an output beside its pages. qpdf copies an
// object from another document with everything it refers to, but never the page
// tree: a reference to a node of it becomes null, and the copy of a node itself
// comes back as an empty handle, which the output then holds where an object
// should be (its write fails, and taking the document apart reads the empty handle
// and crashes). Entries of the catalog (viewer preferences, the form's resources)
// are no pages, yet a file may make them refer to the page tree or be a node of
// it; these functions keep such entries out of reach of qpdf's copy.

#include <qpdf/QPDFObjectHandle.hh>

class PdfSourceFile;

// A page or a node of the page tree, told by its /Type as qpdf tells them.
bool isPageOrPageTreeNode(QPDFObjectHandle object);

// A copy of `object` made of direct objects only, for an entry that holds settings
// (viewer preferences): referenced objects are copied in place, and pages, page tree
// nodes, streams and anything nested more than a few dozen levels deep become null.
// Null when `object` itself is one of those.
QPDFObjectHandle settingsCopy(QPDFObjectHandle object);

// True when qpdf's copy of the form fields of `page` (the source's form resources,
// the page's annotations, their fields with their parents and kids) copies no page
// and no page tree node by itself.
bool formCopyStaysOffThePageTree(PdfSourceFile& source, QPDFObjectHandle page);
