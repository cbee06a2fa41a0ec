#pragma once

// A process that ends right after its job (a command-line run) need not take its
// large documents apart: freeing the objects of a parsed document of a thousand
// pages takes about as long as parsing it did. Once leaveDocumentsAtExit() was
// called, documents of at least kLeftPagesMin pages are held until the process
// ends, up to kLeftPagesMax pages in all (each page parsed holds a few kilobytes);
// the others are freed as they go. A document holds nothing to be written: every
// output is complete on disk before its documents go.

#include <memory>

class QPDF;

namespace DocumentsLeftAtExit {
constexpr int kLeftPagesMin = 128;
constexpr int kLeftPagesMax = 8192;

// For the process that ends when its job is done (and for tests, which turn it
// off again).
void leaveDocumentsAtExit(bool leave = true);
// Lets go of `document` (of `pages` pages): frees it, or holds it until the
// process ends.
void release(std::shared_ptr<QPDF>&& document, int pages) noexcept;
int documentsHeld();
// Frees what is held now (for tests).
void freeHeld();
}  // namespace DocumentsLeftAtExit
