/*
 * Keeps one label per output page, in page order, and turns that list into a number tree at the
 * end. Each copied page goes through pageCopied, which reads its label from the source and inserts
 * it in labels_ at the page's position; the first call also takes in the pages already in the
 * output. write does nothing unless labelled_ was set and the list is as long as the output, so it
 * belongs after the last copy.
 */
#include "engines/pdf/PageLabels.h"

#include "engines/pdf/PdfSourceFile.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>

#include <algorithm>

namespace {

// /St is set even for 1, because continues reads it from both labels it compares.
QPDFObjectHandle plainNumber(long long number)
{
    auto label = QPDFObjectHandle::newDictionary();
    label.replaceKey("/S", QPDFObjectHandle::newName("/D"));
    label.replaceKey("/St", QPDFObjectHandle::newInteger(number));
    return label;
}

// A direct copy of what a label dictionary says, without anything else it holds.
QPDFObjectHandle cleanLabel(QPDFObjectHandle label)
{
    auto copy = QPDFObjectHandle::newDictionary();
    if (!label.isDictionary())
        return plainNumber(1);
    auto style = label.getKey("/S");
    if (style.isName()
        && (style.getName() == "/D" || style.getName() == "/R" || style.getName() == "/r" || style.getName() == "/A"
            || style.getName() == "/a"))
        copy.replaceKey("/S", QPDFObjectHandle::newName(style.getName()));
    auto prefix = label.getKey("/P");
    if (prefix.isString())
        copy.replaceKey("/P", QPDFObjectHandle::newString(prefix.getStringValue()));
    auto start = label.getKey("/St");
    // A missing, non-integer or non-positive start becomes 1, so /St can be read later without a
    // check.
    copy.replaceKey("/St", QPDFObjectHandle::newInteger(start.isInteger() && start.getIntValue() > 0 ? start.getIntValue() : 1));
    return copy;
}

// A missing key and an empty string both give an empty text, so continues compares hasKey as well.
std::string textOf(QPDFObjectHandle label, const char* key)
{
    auto item = label.getKey(key);
    return item.isName() ? item.getName() : item.isString() ? item.getStringValue() : std::string();
}

// True when `label` is the label that follows `previous` in the same range.
bool continues(QPDFObjectHandle previous, QPDFObjectHandle label)
{
    // (copies: qpdf's readers are not const)
    return textOf(previous, "/S") == textOf(label, "/S") && previous.hasKey("/S") == label.hasKey("/S")
           && textOf(previous, "/P") == textOf(label, "/P") && previous.hasKey("/P") == label.hasKey("/P")
           && label.getKey("/St").getIntValue() == previous.getKey("/St").getIntValue() + 1;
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
        if (label.isDictionary())
            labels_.push_back({cleanLabel(label)});
        else
            labels_.push_back({QPDFObjectHandle(), page + 1});
    }
    labelled_ = labelled;
}

OutputPageLabels::Label OutputPageLabels::labelOf(PdfSourceFile& source, int sourceIndex)
{
    // The entry exists before anything is read, so a source whose labels fail to load stays null
    // and is not tried again.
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
    // An unknown index yields the default Label, which write turns into the plain number 1.
    if (sourceIndex < 0)
        return {};
    if (!entry->second)
        return {QPDFObjectHandle(), sourceIndex + 1};
    try {
        auto label = entry->second->getLabelForPage(sourceIndex);
        if (label.isDictionary()) {
            labelled_ = true;
            return {cleanLabel(label)};
        }
    } catch (const std::exception&) {
        // A damaged number tree: this page is numbered plainly.
    }
    return {QPDFObjectHandle(), sourceIndex + 1};
}

void OutputPageLabels::pageCopied(QPDF& output, PdfSourceFile& source, int sourceIndex, int position, int outputPagesBefore)
{
    if (!started_) {
        started_ = true;
        // Must run before labelOf: it assigns labelled_ outright and would wipe out a true set
        // there.
        takeOutputsOwnPages(output, outputPagesBefore);
    }
    auto label = labelOf(source, sourceIndex);
    // A position past the end appends; one in the middle shifts the later labels along with their
    // pages.
    const auto at = static_cast<size_t>(std::clamp(position, 0, static_cast<int>(labels_.size())));
    labels_.insert(labels_.begin() + static_cast<std::ptrdiff_t>(at), std::move(label));
}

void OutputPageLabels::write(QPDF& output) const
{
    if (!labelled_ || labels_.empty())
        return;
    // Pages added otherwise than by copying: their labels are not known.
    if (output.getAllPages().size() != labels_.size())
        return;
    std::vector<QPDFObjectHandle> labels;
    labels.reserve(labels_.size());
    for (const Label& label : labels_)
        labels.push_back(label.dictionary.isInitialized() ? label.dictionary : plainNumber(label.plain));
    auto nums = QPDFObjectHandle::newArray();
    for (size_t page = 0; page < labels.size(); ++page) {
        // Only the first page of a run gets an entry: labels i, ii, 1, 2 give entries at 0 and 2.
        // Page 0 always gets one, and the keys ascend as a number tree requires.
        if (page > 0 && continues(labels[page - 1], labels[page]))
            continue;
        nums.appendItem(QPDFObjectHandle::newInteger(static_cast<long long>(page)));
        QPDFObjectHandle label = labels[page];
        // The handle shares its dictionary with labels and labels_, so removing /St without a copy
        // would take away the number the next page is compared with.
        label = label.shallowCopy();
        if (label.getKey("/St").getIntValue() == 1)
            label.removeKey("/St");
        nums.appendItem(label);
    }
    auto tree = QPDFObjectHandle::newDictionary();
    tree.replaceKey("/Nums", nums);
    output.getRoot().replaceKey("/PageLabels", output.makeIndirectObject(tree));
}
