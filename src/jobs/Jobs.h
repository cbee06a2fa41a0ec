#pragma once

#include "jobs/JobHost.h"
#include "jobs/JobInputs.h"

struct PdfEngines;

// Choices made the same way in both variants:
// - Page 0 does not exist: a page entry of 0 in the page-range text is skipped
//   without a word, like a page past the last one; a start page of 0 (split rules
//   3 and 4, mix) is taken as page 1.
// - However a run ends, Pdf, Pdf2 and PdfNew are left closed with their passwords
//   emptied; a run that ends on an error also hides its progress bar.
// - A range in the page-range text is walked only over the pages the source has,
//   so "1-999999999" costs no more than "1-10"; its progress is shown all the same.

// The three jobs. Each chooses its variant by the engine text ("pdfium" exactly:
// the TPdf engine; anything else: the document server). Errors (FolioweaveError)
// end the run and are thrown on after the engines are closed again, so the next
// job works; files saved before the error stay.
bool runMerge(const MergeInput& input, PdfEngines& engines, JobHost& host);
bool mergeWithPdfium(const MergeInput& input, PdfEngines& engines, JobHost& host);
bool mergeWithPdfSharp(const MergeInput& input, JobHost& host);

bool runSplit(const SplitInput& input, PdfEngines& engines, JobHost& host);
bool splitWithPdfium(const SplitInput& input, PdfEngines& engines, JobHost& host);
bool splitWithPdfSharp(const SplitInput& input, JobHost& host);

bool runMix(const MixInput& input, PdfEngines& engines, JobHost& host);
bool mixWithPdfium(const MixInput& input, PdfEngines& engines, JobHost& host);
bool mixWithPdfSharp(const MixInput& input, JobHost& host);
