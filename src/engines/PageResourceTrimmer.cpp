#include "engines/PageResourceTrimmer.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <exception>
#include <vector>

namespace {

// Every name token of a content stream. Resource names are always written as
// name tokens (operands of Tf and Do, entries of inline image dictionaries), so a
// resource whose name never appears is not used; names that are no resource
// (marked-content tags, dictionary keys) only keep a little more than needed.
class NameCollector : public QPDFObjectHandle::TokenFilter {
public:
    std::set<std::string> names;
    bool bad = false;

    void handleToken(QPDFTokenizer::Token const& token) override
    {
        if (token.getType() == QPDFTokenizer::tt_name)
            names.insert(token.getValue());
        else if (token.getType() == QPDFTokenizer::tt_bad)
            bad = true;
    }
};

constexpr const char* kTrimmedKinds[] = {"/Font", "/XObject"};

}  // namespace

PageResourceTrimmer::PageResourceTrimmer(QPDF& source) : source_(source) {}

void PageResourceTrimmer::trim(QPDFObjectHandle page)
{
    try {
        if (!page.isIndirect() || !seenPages_.insert(page.getObjGen()).second)
            return;
        if (!sharingKnown_) {
            sharingKnown_ = true;
            findSharedResources();
        }
        if (!shared_.empty())
            trimPage(page);
    } catch (const std::exception&) {
        // A structure too damaged to follow: the page keeps its resources. The
        // page is changed only by the last step of trimPage, so nothing is half done.
    }
}

void PageResourceTrimmer::findSharedResources()
{
    std::set<QPDFObjGen> seen;
    auto note = [&](QPDFObjectHandle item) {
        if (item.isIndirect() && item.isDictionary() && !seen.insert(item.getObjGen()).second)
            shared_.insert(item.getObjGen());
    };
    try {
        for (QPDFObjectHandle page : source_.getAllPages()) {
            auto resources = page.getKey("/Resources");
            if (!resources.isDictionary())
                continue;
            note(resources);
            for (const char* kind : kTrimmedKinds)
                note(resources.getKey(kind));
        }
    } catch (const std::exception&) {
        shared_.clear();  // pages that cannot be listed are not trimmed
    }
}

bool PageResourceTrimmer::isShared(QPDFObjectHandle item) const
{
    return item.isIndirect() && shared_.count(item.getObjGen()) > 0;
}

PageResourceTrimmer::Names PageResourceTrimmer::readNames(QPDFObjectHandle content)
{
    NameCollector collector;
    const size_t warningsBefore = source_.numWarnings();
    try {
        QPDFPageObjectHelper(content).filterContents(&collector);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // qpdf reports data it had to guess at (a broken stream, a non-stream in the
    // content array) as a warning: such content may use more than was read.
    if (collector.bad || source_.numWarnings() != warningsBefore)
        return std::nullopt;
    return std::move(collector.names);
}

const PageResourceTrimmer::FormUse& PageResourceTrimmer::formUse(QPDFObjectHandle form)
{
    auto [it, added] = forms_.try_emplace(form.getObjGen());
    FormUse& use = it->second;
    if (!added)
        return use;
    const Names names = readNames(form);
    if (!names)
        return use;  // unreadable
    auto own = form.getDict().getKey("/Resources");
    if (!own.isDictionary()) {
        // No resources of its own: its names are the page's.
        use.pageNames.assign(names->begin(), names->end());
        use.readable = true;
        return use;
    }
    std::vector<QPDFObjectHandle> kinds;
    for (const auto& kind : own.getKeys()) {
        auto dict = own.getKey(kind);
        if (dict.isDictionary())
            kinds.push_back(dict);
    }
    auto ownXObjects = own.getKey("/XObject");
    for (const auto& name : *names) {
        bool resolved = false;
        for (auto& dict : kinds)
            resolved = resolved || dict.hasKey(name);
        if (!resolved) {
            // Readers that do not find a name in the form look in the page.
            use.pageNames.push_back(name);
            continue;
        }
        if (ownXObjects.isDictionary() && ownXObjects.hasKey(name)) {
            auto nested = ownXObjects.getKey(name);
            if (nested.isFormXObject() && nested.isIndirect())
                use.ownForms.push_back(nested);
        }
    }
    use.readable = true;
    return use;
}

size_t PageResourceTrimmer::keyCount(QPDFObjectHandle dict)
{
    if (!dict.isIndirect())
        return dict.getKeys().size();
    auto [it, added] = keyCounts_.try_emplace(dict.getObjGen(), 0);
    if (added)
        it->second = dict.getKeys().size();
    return it->second;
}

void PageResourceTrimmer::trimPage(QPDFObjectHandle page)
{
    auto resources = page.getKey("/Resources");
    if (!resources.isDictionary())
        return;
    auto xobjects = resources.getKey("/XObject");
    if (!isShared(resources) && !isShared(resources.getKey("/Font")) && !isShared(xobjects))
        return;

    Names pageNames = readNames(page);
    if (!pageNames)
        return;
    std::set<std::string> used = std::move(*pageNames);

    // The forms the page paints, and the appearance streams that borrow the page's
    // resources, each read once per page.
    std::set<QPDFObjGen> visited;
    std::vector<QPDFObjectHandle> pending;
    auto visit = [&](QPDFObjectHandle stream) {
        if (stream.isStream() && stream.isIndirect() && visited.insert(stream.getObjGen()).second)
            pending.push_back(stream);
    };
    auto visitPageForm = [&](const std::string& name) {
        if (!xobjects.isDictionary() || !xobjects.hasKey(name))
            return;
        auto xobject = xobjects.getKey(name);
        if (xobject.isFormXObject())
            visit(xobject);
    };
    for (const auto& name : used)
        visitPageForm(name);

    auto annots = page.getKey("/Annots");
    if (annots.isArray()) {
        for (int i = 0; i < annots.getArrayNItems(); ++i) {
            auto appearances = annots.getArrayItem(i).getKeyIfDict("/AP");
            if (!appearances.isDictionary())
                continue;
            for (const char* which : {"/N", "/R", "/D"}) {
                auto appearance = appearances.getKey(which);
                std::vector<QPDFObjectHandle> streams;
                if (appearance.isStream()) {
                    streams.push_back(appearance);
                } else if (appearance.isDictionary()) {
                    for (const auto& state : appearance.getKeys())
                        streams.push_back(appearance.getKey(state));
                }
                for (auto& stream : streams)
                    if (stream.isStream() && !stream.getDict().getKey("/Resources").isDictionary())
                        visit(stream);
            }
        }
    }

    while (!pending.empty()) {
        QPDFObjectHandle form = pending.back();
        pending.pop_back();
        const FormUse& use = formUse(form);
        if (!use.readable)
            return;  // what it uses is unknown: keep everything
        for (const auto& nested : use.ownForms)
            visit(nested);
        for (const auto& name : use.pageNames)
            if (used.insert(name).second)
                visitPageForm(name);
    }

    auto trimmed = resources.shallowCopy();
    bool dropped = false;
    for (const char* kind : kTrimmedKinds) {
        auto dict = resources.getKey(kind);
        if (!dict.isDictionary())
            continue;
        auto kept = QPDFObjectHandle::newDictionary();
        size_t keptCount = 0;
        for (const auto& name : used) {
            if (dict.hasKey(name)) {
                kept.replaceKey(name, dict.getKey(name));
                ++keptCount;
            }
        }
        if (keptCount < keyCount(dict)) {
            dropped = true;
            trimmed.replaceKey(kind, kept);
        }
    }
    if (!dropped)
        return;  // the page uses all of it: it stays shared
    page.replaceKey("/Resources", trimmed);
    ++trimmed_;
}
