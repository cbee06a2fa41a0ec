#pragma once

// Where the shared corpus of real-world PDFs is, and which of its files a run takes.
// The corpus is read when the tests run, never when they are built.

#include <QString>

// <source>/../shared/corpus, or FOLIOWEAVE_SHARED_DIR/corpus.
QString corpusFolder();

// The corpus must be there in CI (CI set to anything but "false"): its absence is a
// failure there, and a skip on a developer's machine without it.
bool corpusRequired();

// FOLIOWEAVE_CORPUS_SAMPLE=N takes every N-th manifest row, from the first: a fixed
// sample for slow builds (the sanitized one on a small machine). Unset or 1: all rows.
int corpusSampleStride();
bool inCorpusSample(int manifestRow);
