#pragma once

#include "jobs/JobHost.h"
#include "jobs/JobInputs.h"

struct PdfEngines;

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
