#pragma once

#include "base/Prompts.h"

#include <QString>

// What a job needs from whoever runs it: messages, translations and a progress bar.
class JobHost {
public:
    virtual ~JobHost() = default;
    virtual Prompts& prompts() = 0;
    virtual QString translate(const QString& key) = 0;  // empty when the key is missing
    // The page's progress bar (range 0..100); merge shows none.
    virtual void setProgressVisible(bool visible) { (void)visible; }
    virtual void setProgress(int percent) { (void)percent; }
    // Each output once it is written, with its page count, in the order written.
    virtual void outputSaved(const QString& path, qint32 pageCount)
    {
        (void)path;
        (void)pageCount;
    }
    // Merge has no progress bar: it tells which source (from 1, of `count`) it reads now.
    virtual void mergeSourceStarted(int index, int count)
    {
        (void)index;
        (void)count;
    }
};
