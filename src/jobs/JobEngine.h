#pragma once

#include "jobs/JobInputs.h"

#include <QString>
#include <memory>

class OutputFinishing;
class PdfDocument;
class PdfReaderClass;
struct PdfEngines;

// The page operations the three jobs use, so that each job's steps are written once
// and every step maps onto the operation of the chosen engine. Source slot 0 is the
// job's first source (Pdf), slot 1 the second source of a mix (Pdf2).
// How a job takes the pages of a source. A merge takes them all: it reads the
// page tree at once and no page content. Split and mix take part of the source
// for each output: pages copied take only the fonts and images their own content
// uses, and the pages of a large source are read as they are needed, what was
// parsed for them let go between outputs.
enum class SourceUse { AllPages, Parts };

class JobEngine {
public:
    virtual ~JobEngine() = default;

    virtual void openSource(int slot, const SourceFile& file, SourceUse use) = 0;
    virtual qint32 sourcePageCount(int slot) = 0;
    // Closes the source once its pages are taken (TPdf: inactive, password emptied).
    virtual void closeSource(int slot) = 0;

    // Begins a new output; `withViewerPreferences` copies those of source 0 where the
    // engine does so (the TPdf variant of split). The previous output is saved or
    // discarded by then, so sources opened for parts may let go of their pages read.
    virtual void beginOutput(bool withViewerPreferences) = 0;
    // Appends page `page` (from 1) of the source at the end of the output.
    virtual void appendPage(int slot, qint32 page) = 0;
    virtual qint32 outputPageCount() = 0;
    // One outline entry for the pages taken from the source since the last call.
    virtual void addSourceOutline(int slot, const QString& title) = 0;
    // One write of the output with its finishing; the output is closed afterwards.
    virtual void saveOutput(const QString& path, const OutputFinishing& finishing) = 0;
    virtual void discardOutput() = 0;

    // Split and mix progress: page p counts as p - progressPageOffset() pages done.
    virtual int progressPageOffset() const = 0;
};

// The two variants below only map these steps onto their engine's operations; the
// work itself (opening, copying, outlines, finishing, saving) is the document
// layer's (engines/pdf), shared by both engines. They differ where the engines do:
// the TPdf split copies the viewer preferences, the server's progress counts from
// page 1, merge takes a new server reader per source; and each engine keeps its
// own state and error texts (TPdf's three instances of the window, the server's
// readers and documents), which is why the jobs go through the engines.

// The TPdf instances of the window: Pdf, Pdf2 and PdfNew.
class TPdfJobEngine final : public JobEngine {
public:
    explicit TPdfJobEngine(PdfEngines& engines)
        : engines_(engines)
    {}

    void openSource(int slot, const SourceFile& file, SourceUse use) override;
    qint32 sourcePageCount(int slot) override;
    void closeSource(int slot) override;
    void beginOutput(bool withViewerPreferences) override;
    void appendPage(int slot, qint32 page) override;
    qint32 outputPageCount() override;
    void addSourceOutline(int slot, const QString& title) override;
    void saveOutput(const QString& path, const OutputFinishing& finishing) override;
    void discardOutput() override;
    int progressPageOffset() const override { return 0; }

private:
    PdfEngines& engines_;
};

// A TPdf engine on instances of its own, for another thread of a job: its
// instances bear the same names, so its errors read as those of the job's own.
std::shared_ptr<JobEngine> makeOwnTPdfJobEngine();

// The document server: readers opening sources for import, a new document per output.
class ServerJobEngine final : public JobEngine {
public:
    // Merge takes a new reader for every source; split and mix one reader per run.
    explicit ServerJobEngine(bool readerPerSource)
        : readerPerSource_(readerPerSource)
    {}
    ~ServerJobEngine() override;

    void openSource(int slot, const SourceFile& file, SourceUse use) override;
    qint32 sourcePageCount(int slot) override;
    void closeSource(int slot) override;
    void beginOutput(bool withViewerPreferences) override;
    void appendPage(int slot, qint32 page) override;
    qint32 outputPageCount() override;
    void addSourceOutline(int slot, const QString& title) override;
    void saveOutput(const QString& path, const OutputFinishing& finishing) override;
    void discardOutput() override;
    int progressPageOffset() const override { return 1; }

private:
    PdfDocument& source(int slot) const;
    PdfDocument& output() const;

    bool readerPerSource_;
    std::shared_ptr<PdfReaderClass> reader_;
    std::shared_ptr<PdfDocument> sources_[2];
    std::shared_ptr<PdfDocument> output_;
};
