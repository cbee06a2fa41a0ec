#pragma once

#include <QString>
#include <functional>
#include <memory>

class QPDF;
class QPDFWriter;
struct DirectWriteRequest;

// Writes doc to path through a file in the destination folder that becomes the
// target only when the whole write succeeded: a failing write (full disk,
// read-only folder, missing folder) leaves any file that was at path untouched and
// no temporary file behind. On Linux the output has no name while it is written,
// also when it replaces a file, so a process killed meanwhile leaves nothing. A
// file that is replaced is flushed to disk before the rename, so that a crash
// cannot lose both; a new file is not (it has no name until it is complete). Links
// at path are followed; a replaced file keeps its permissions. Throws EFileError
// with the system's text.
// `configure` may set options of the writer (encryption, ...) before it runs.
// `checkInputs` runs once the document is written, just before it is given a name:
// what it throws is thrown on and nothing is written.
// With `direct`, a document that writeDocumentDirectly can write is written by it
// and `configure` is not used (see DirectPdfWriter).
void writePdfAtomically(QPDF& doc, const QString& path, const std::function<void(QPDFWriter&)>& configure = {},
                        const std::function<void()>& checkInputs = {}, const DirectWriteRequest* direct = nullptr);

// An output writePdfAtomically wrote completely, still without a name (see
// DeferredNaming). Gone unnamed, it vanishes, and its target stays as it was.
class UnnamedOutput {
public:
    struct Impl;
    explicit UnnamedOutput(std::unique_ptr<Impl> impl);
    ~UnnamedOutput();
    UnnamedOutput(const UnnamedOutput&) = delete;
    UnnamedOutput& operator=(const UnnamedOutput&) = delete;

    // Makes it its target, as writePdfAtomically would have done last, on this
    // thread (and so with this thread's ReplacementBatch); throws what it would.
    void name();

private:
    std::unique_ptr<Impl> d;
};

// While one lives on a thread, writePdfAtomically there writes each output
// completely but gives it no name: it is held here, for another thread to name
// once the outputs before it are named. So outputs built side by side still
// appear one after another, and none after one that failed.
class DeferredNaming {
public:
    DeferredNaming();
    ~DeferredNaming();
    DeferredNaming(const DeferredNaming&) = delete;
    DeferredNaming& operator=(const DeferredNaming&) = delete;

    // The output written last on this thread, or null when none was.
    std::unique_ptr<UnnamedOutput> take() { return std::move(held_); }

    static DeferredNaming* current();
    void hold(std::unique_ptr<UnnamedOutput> output) { held_ = std::move(output); }

private:
    std::unique_ptr<UnnamedOutput> held_;
    DeferredNaming* previous_;
};

// While one lives on a thread, the outputs writePdfAtomically writes there over
// existing files wait, complete but without a name, and are renamed over their
// targets together, after one flush of the file system for all of them instead of
// one for each file. An output waiting here is not yet its target; commit() (or
// the end of the batch) makes it so.
class ReplacementBatch {
public:
    ReplacementBatch();
    // Renames what still waits; a failure then is not reported (the job it belongs
    // to ends on an error already) and leaves those targets as they were.
    ~ReplacementBatch();
    ReplacementBatch(const ReplacementBatch&) = delete;
    ReplacementBatch& operator=(const ReplacementBatch&) = delete;

    // Flushes and renames every waiting output; EFileError for the first that
    // could not be made its target (the others are still renamed).
    void commit();
    int waiting() const;

    // At most this many outputs wait at once (each holds an open file).
    static constexpr int kMaxWaiting = 64;

    // The batch of this thread, or null; for writePdfAtomically.
    static ReplacementBatch* current();
    // Takes the complete unnamed output fd to be renamed over target: those waiting
    // go first when one is for the same target or the batch is full. EFileError
    // when they fail (fd is closed then).
    void take(int fd, const QString& target, const QString& shownPath);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    ReplacementBatch* previous_;
};
