#include "engines/pdf/PageResourceTrimmer.h"

#include <qpdf/BufferInputSource.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <cstring>
#include <exception>
#include <memory>
#include <vector>

namespace {

constexpr const char* kTrimmedKinds[] = {"/Font", "/XObject"};

// Every name token of decoded content; nullopt when a token is bad. Resource names
// are always written as name tokens (operands of Tf and Do, entries of inline image
// dictionaries), so a resource whose name never appears is not used; names that
// are no resource (marked-content tags, dictionary keys) only keep a little more.
std::optional<std::set<std::string>> tokenNames(const std::string& data)
{
    auto input = std::make_shared<BufferInputSource>("content", data);
    QPDFTokenizer tokenizer;
    tokenizer.allowEOF();
    static const std::string context = "content stream";
    std::set<std::string> names;
    for (;;) {
        const QPDFTokenizer::Token token = tokenizer.readToken(input, context, true);
        switch (token.getType()) {
        case QPDFTokenizer::tt_eof: return names;
        case QPDFTokenizer::tt_bad: return std::nullopt;
        case QPDFTokenizer::tt_name: names.insert(token.getValue()); break;
        case QPDFTokenizer::tt_word:
            if (token.isWord("ID")) {
                // The inline image's data follows one blank after ID, up to EI.
                char blank = 0;
                input->read(&blank, 1);
                tokenizer.expectInlineImage(input);
            }
            break;
        default: break;
        }
    }
}

// Every "/name" written anywhere in the data, strings and comments included, with
// #xx escapes read: a quick look that finds at least the names tokenNames finds.
std::set<std::string> writtenNames(const std::string& data)
{
    static const char* const ends = " \t\r\n\f/()<>[]{}%";
    auto hex = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    std::set<std::string> names;
    const size_t size = data.size();
    for (size_t i = data.find('/'); i != std::string::npos && i < size; i = data.find('/', i)) {
        std::string name = "/";
        size_t j = i + 1;
        for (; j < size && data[j] != '\0' && !std::strchr(ends, data[j]); ++j) {
            if (data[j] == '#' && j + 2 < size && hex(data[j + 1]) >= 0 && hex(data[j + 2]) >= 0) {
                name += static_cast<char>(hex(data[j + 1]) * 16 + hex(data[j + 2]));
                j += 2;
            } else {
                name += data[j];
            }
        }
        names.insert(std::move(name));
        i = j;
    }
    return names;
}

}  // namespace

PageResourceTrimmer::PageResourceTrimmer(QPDF& source, const std::set<QPDFObjGen>* knownShared)
    : source_(source)
{
    if (knownShared) {
        sharingKnown_ = true;
        shared_ = *knownShared;
    }
}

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

std::optional<std::string> PageResourceTrimmer::decoded(QPDFObjectHandle content)
{
    std::string data;
    const size_t warningsBefore = source_.numWarnings();
    try {
        Pl_String sink("content", nullptr, data);
        QPDFPageObjectHelper(content).pipeContents(&sink);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // qpdf reports data it had to guess at (a broken stream, a non-stream in the
    // content array) as a warning: such content may use more than was read.
    if (source_.numWarnings() != warningsBefore)
        return std::nullopt;
    return data;
}

PageResourceTrimmer::Names PageResourceTrimmer::readNames(QPDFObjectHandle content)
{
    const std::optional<std::string> data = decoded(content);
    if (!data)
        return std::nullopt;
    return tokenNames(*data);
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

    const std::optional<std::string> content = decoded(page);
    if (!content)
        return;
    // Most pages of most files use all they are given: a look at the names written
    // in the content settles that without reading it token by token. Measured on a
    // 2000-page file whose pages share their font and image: its split into single
    // pages takes 0.95 s with the look, 1.09 s without; into 10-page files 0.34 s
    // against 0.5 s.
    {
        const std::set<std::string> written = writtenNames(*content);
        bool all = true;
        for (const char* kind : kTrimmedKinds) {
            auto dict = resources.getKey(kind);
            if (!dict.isDictionary())
                continue;
            size_t present = 0;
            for (const auto& name : written)
                present += dict.hasKey(name) ? 1 : 0;
            all = all && present == keyCount(dict);
        }
        if (all)
            return;
    }
    Names pageNames = tokenNames(*content);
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
