#include "engines/pdf/PageLabels.h"

#include "engines/pdf/PdfSourceFile.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>

#include <algorithm>

namespace {

OutputPageLabels::Label plainNumber(long long number)
{
    OutputPageLabels::Label label;
    label.hasStyle = true;
    label.style = "/D";
    label.start = number;
    return label;
}

// What a label dictionary says, without anything else it holds.
OutputPageLabels::Label cleanLabel(QPDFObjectHandle label)
{
    if (!label.isDictionary())
        return plainNumber(1);
    OutputPageLabels::Label clean;
    auto style = label.getKey("/S");
    if (style.isName()
        && (style.getName() == "/D" || style.getName() == "/R" || style.getName() == "/r" || style.getName() == "/A"
            || style.getName() == "/a")) {
        clean.hasStyle = true;
        clean.style = style.getName();
    }
    auto prefix = label.getKey("/P");
    if (prefix.isString()) {
        clean.hasPrefix = true;
        clean.prefix = prefix.getStringValue();
    }
    auto start = label.getKey("/St");
    clean.start = start.isInteger() && start.getIntValue() > 0 ? start.getIntValue() : 1;
    return clean;
}

// True when `label` is the label that follows `previous` in the same range.
bool continues(const OutputPageLabels::Label& previous, const OutputPageLabels::Label& label)
{
    return previous.style == label.style && previous.hasStyle == label.hasStyle && previous.prefix == label.prefix
           && previous.hasPrefix == label.hasPrefix && label.start == previous.start + 1;
}

// The label as written: /St left out where it is 1.
QPDFObjectHandle labelDictionary(const OutputPageLabels::Label& label)
{
    auto dictionary = QPDFObjectHandle::newDictionary();
    if (label.hasStyle)
        dictionary.replaceKey("/S", QPDFObjectHandle::newName(label.style));
    if (label.hasPrefix)
        dictionary.replaceKey("/P", QPDFObjectHandle::newString(label.prefix));
    if (label.start != 1)
        dictionary.replaceKey("/St", QPDFObjectHandle::newInteger(label.start));
    return dictionary;
}

}  // namespace

OutputPageLabels::OutputPageLabels() = default;
OutputPageLabels::~OutputPageLabels() = default;

void OutputPageLabels::takeOutputsOwnPages(QPDF& output, int pages)
{
    // Pages the output had before any was copied in keep their own labels.
    QPDFPageLabelDocumentHelper own(output);
    const bool labelled = own.hasPageLabels();
    for (int page = 0; page < pages; ++page) {
        QPDFObjectHandle label;
        try {
            label = labelled ? own.getLabelForPage(page) : QPDFObjectHandle();
        } catch (const std::exception&) {}
        labels_.push_back(label.isDictionary() ? cleanLabel(label) : plainNumber(page + 1));
    }
    labelled_ = labelled;
}

OutputPageLabels::Label OutputPageLabels::labelOf(PdfSourceFile& source, int sourceIndex)
{
    auto [entry, added] = sources_.try_emplace(source.serial());
    if (added) {
        try {
            auto helper = std::make_unique<QPDFPageLabelDocumentHelper>(source.qpdf());
            if (helper->hasPageLabels())
                entry->second = std::move(helper);
        } catch (const std::exception&) {
            // Labels that cannot be read: the pages are numbered plainly.
        }
    }
    if (sourceIndex < 0)
        return plainNumber(1);
    if (!entry->second)
        return plainNumber(sourceIndex + 1);
    try {
        auto label = entry->second->getLabelForPage(sourceIndex);
        if (label.isDictionary()) {
            labelled_ = true;
            return cleanLabel(label);
        }
    } catch (const std::exception&) {
        // A damaged number tree: this page is numbered plainly.
    }
    return plainNumber(sourceIndex + 1);
}

void OutputPageLabels::pageCopied(QPDF& output, PdfSourceFile& source, int sourceIndex, int position, int outputPagesBefore)
{
    if (!started_) {
        started_ = true;
        takeOutputsOwnPages(output, outputPagesBefore);
    }
    auto label = labelOf(source, sourceIndex);
    const auto at = static_cast<size_t>(std::clamp(position, 0, static_cast<int>(labels_.size())));
    labels_.insert(labels_.begin() + static_cast<std::ptrdiff_t>(at), label);
}

void OutputPageLabels::write(QPDF& output) const
{
    if (!labelled_ || labels_.empty())
        return;
    // Pages added otherwise than by copying: their labels are not known.
    if (output.getAllPages().size() != labels_.size())
        return;
    auto nums = QPDFObjectHandle::newArray();
    for (size_t page = 0; page < labels_.size(); ++page) {
        if (page > 0 && continues(labels_[page - 1], labels_[page]))
            continue;
        nums.appendItem(QPDFObjectHandle::newInteger(static_cast<long long>(page)));
        nums.appendItem(labelDictionary(labels_[page]));
    }
    auto tree = QPDFObjectHandle::newDictionary();
    tree.replaceKey("/Nums", nums);
    output.getRoot().replaceKey("/PageLabels", output.makeIndirectObject(tree));
}
