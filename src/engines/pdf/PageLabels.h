#pragma once

// The page labels of an output: each page keeps the label a reader showed for it
// in its source. Labels are read when a page is copied (a merge closes each source
// before the next is opened) and written as one /PageLabels number tree, with a
// range wherever a page does not continue the numbering of the page before it.
// A page of a source without labels (or whose labels cannot be read) is labelled
// with its plain number in that source. An output none of whose pages had a label
// of its own gets none.

#include <map>
#include <memory>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

class QPDF;
class QPDFPageLabelDocumentHelper;
class PdfSourceFile;

class OutputPageLabels {
public:
    OutputPageLabels();
    ~OutputPageLabels();

    // Page `sourceIndex` (from 0; -1: unknown) of `source` was copied to output
    // position `position`, `outputPagesBefore` pages being there before.
    void pageCopied(QPDF& output, PdfSourceFile& source, int sourceIndex, int position, int outputPagesBefore);
    // Writes /PageLabels into the output's catalogue (nothing if no source had labels).
    void write(QPDF& output) const;

private:
    // A page's label: a direct << /S /P /St >>, or only the plain number, made a
    // dictionary when the labels are written (most outputs have none).
    struct Label {
        QPDFObjectHandle dictionary;
        long long plain = 1;
    };
    Label labelOf(PdfSourceFile& source, int sourceIndex);
    void takeOutputsOwnPages(QPDF& output, int pages);

    std::vector<Label> labels_;  // one per output page
    bool labelled_ = false;
    bool started_ = false;
    std::map<long long, std::unique_ptr<QPDFPageLabelDocumentHelper>> sources_;  // null: no labels
};
