/*
 * Gathers the layers (optional content groups) that copied pages use and writes one merged
 * /OCProperties into the output's catalog. pageCopied runs for a page of a source, finds the
 * groups that page needs and stores, under the source's serial, a Groups record whose handles
 * already belong to the output. write then joins those records, the output's own layers first and
 * the sources in the order their pages first arrived. It works only from what pageCopied left
 * behind, so it has to come after the pages. Walks through nested objects share a budget, a depth
 * limit and a set of objects seen, which ends loops and bounds the work on huge inputs.
 */
#include "engines/pdf/OptionalContent.h"
#include "engines/pdf/DictionaryEntry.h"

#include "engines/pdf/DocumentCopyHelpers.h"
#include "engines/pdf/PdfSourceFile.h"

#include <qpdf/QPDF.hh>

#include <functional>

namespace {

// Serves both as the budget of a Walk and as the cap on the entries read from one array; entries
// past it are ignored without an error.
constexpr int kMaxObjectsWalked = 20000;
// Compared with > and counted from 0, so levels 0 to 32 are entered and level 33 is refused.
constexpr int kMaxDepth = 32;

// State of one recursive walk, passed by reference so that every branch draws on the same budget
// and sees what the others have met.
struct Walk {
    std::set<QPDFObjGen> seen;
    int budget = kMaxObjectsWalked;
    // False for an indirect object met before or once the budget is spent: the 20000th call still
    // passes, the 20001st does not. Direct objects have no object number to remember, so only the
    // budget and the callers' depth check hold them back. A repeat costs budget too.
    bool visit(QPDFObjectHandle item)
    {
        if (--budget < 0)
            return false;
        return !item.isIndirect() || seen.insert(item.getObjGen()).second;
    }
};

// The groups an /OC entry names: a group, or a membership dictionary's groups.
void addGroupsOf(QPDFObjectHandle oc, std::set<QPDFObjGen>& groups)
{
    if (!oc.isDictionary())
        return;
    // Groups are told apart by object number throughout, so a direct one, which has none of its
    // own, cannot be recorded.
    if (oc.isIndirect() && oc.getKey("/Type").isNameAndEquals("/OCG")) {
        groups.insert(oc.getObjGen());
        return;
    }
    if (!oc.getKey("/Type").isNameAndEquals("/OCMD"))
        return;
    auto members = oc.getKey("/OCGs");
    // /OCGs may be a single group instead of an array; both forms are accepted.
    if (members.isDictionary() && members.isIndirect()) {
        groups.insert(members.getObjGen());
    } else if (members.isArray()) {
        for (int i = 0; i < members.getArrayNItems() && i < kMaxObjectsWalked; ++i)
            if (members.getArrayItem(i).isIndirect())
                groups.insert(members.getArrayItem(i).getObjGen());
    }
}

// Adds the groups named by a resource dictionary, then goes down into the form XObjects it lists.
// Skipping what the walk has seen loses nothing, as its groups went into the same set the first
// time; it also ends a form that refers back to itself.
void addGroupsOfResources(QPDFObjectHandle resources, std::set<QPDFObjGen>& groups, Walk& walk, int depth)
{
    if (!resources.isDictionary() || depth > kMaxDepth || !walk.visit(resources))
        return;
    auto properties = resources.getKey("/Properties");
    if (properties.isDictionary())
        for (auto [name, property] : properties.ditems())
            addGroupsOf(property, groups);
    auto xobjects = resources.getKey("/XObject");
    if (!xobjects.isDictionary())
        return;
    for (auto [name, xobject] : xobjects.ditems()) {
        if (!xobject.isStream() || !walk.visit(xobject))
            continue;
        auto dict = xobject.getDict();
        // An image can belong to a layer as well, so /OC is read before the subtype is looked at;
        // only forms have resources to go down into.
        addGroupsOf(dict.getKey("/OC"), groups);
        if (dict.getKey("/Subtype").isNameAndEquals("/Form"))
            addGroupsOfResources(dict.getKey("/Resources"), groups, walk, depth + 1);
    }
}

// The groups of `listed` an /Order (or a nested part of it) names, mapped, keeping
// the labels of nested lists that still hold a group; null when none is left.
QPDFObjectHandle restrictedOrder(QPDFObjectHandle order, const std::set<QPDFObjGen>& listed, const std::set<QPDFObjGen>& kept,
                                 const std::function<QPDFObjectHandle(QPDFObjectHandle)>& map, Walk& walk, int depth)
{
    if (!order.isArray() || depth > kMaxDepth || !walk.visit(order))
        return QPDFObjectHandle::newNull();
    auto result = QPDFObjectHandle::newArray();
    bool anyGroup = false;
    for (int i = 0; i < order.getArrayNItems(); ++i) {
        auto item = order.getArrayItem(i);
        // A label alone does not set anyGroup. With only B kept, [(Plans) A B] becomes [(Plans)
        // B]; with neither kept it becomes null and the caller drops it. The string is made anew
        // because the array belongs to the output, not to the source.
        if (item.isString()) {
            result.appendItem(QPDFObjectHandle::newString(item.getStringValue()));
        } else if (item.isArray()) {
            auto nested = restrictedOrder(item, listed, kept, map, walk, depth + 1);
            if (nested.isArray()) {
                result.appendItem(nested);
                anyGroup = true;
            }
        } else if (item.isIndirect() && kept.count(item.getObjGen()) && listed.count(item.getObjGen())) {
            result.appendItem(map(item));
            anyGroup = true;
        }
        // What was collected before the budget ran out is still returned.
        if (walk.budget < 0)
            break;
    }
    return anyGroup ? result : QPDFObjectHandle::newNull();
}

// Direct entries are skipped, duplicates fall together, and anything but an array gives an empty
// set. The result is sorted by object number, so the array's own order is lost.
std::set<QPDFObjGen> groupsIn(QPDFObjectHandle array)
{
    std::set<QPDFObjGen> result;
    if (array.isArray())
        for (int i = 0; i < array.getArrayNItems() && i < kMaxObjectsWalked; ++i)
            if (array.getArrayItem(i).isIndirect())
                result.insert(array.getArrayItem(i).getObjGen());
    return result;
}

// What `document`'s optional content gives of the groups `kept`, mapped by `map`.
OutputOptionalContent::Groups groupsGiven(QPDF& document, const std::set<QPDFObjGen>& listed, const std::set<QPDFObjGen>& kept,
                                          const std::function<QPDFObjectHandle(QPDFObjectHandle)>& map)
{
    OutputOptionalContent::Groups given;
    auto properties = document.getRoot().getKey("/OCProperties");
    auto config = properties.getKey("/D");
    // With an empty configuration the lookups below find nothing, so every group counts as visible
    // and unlocked.
    if (!config.isDictionary())
        config = QPDFObjectHandle::newDictionary();
    const bool baseOff = config.getKey("/BaseState").isNameAndEquals("/OFF");
    const auto on = groupsIn(config.getKey("/ON"));
    const auto off = groupsIn(config.getKey("/OFF"));
    const auto locked = groupsIn(config.getKey("/Locked"));
    for (const QPDFObjGen& id : kept) {
        // A page may name a group that its document does not list in /OCGs; such a group is left
        // out.
        if (!listed.count(id))
            continue;
        auto sourceGroup = document.getObject(id);
        // Only group dictionaries: a damaged list may name anything, pages among them.
        if (!sourceGroup.isDictionary() || !sourceGroup.getKey("/Type").isNameAndEquals("/OCG"))
            continue;
        auto group = map(sourceGroup);
        if (!group.isDictionary())
            continue;
        given.groups.push_back(group);
        // Visibility is settled per group here, because sources with different base states end up
        // under a single one. With base /OFF and /ON holding only group 5, groups 5 and 6 give off
        // = {6}; with any other base just the groups in /OFF are hidden.
        if (baseOff ? !on.count(id) : off.count(id))
            given.off.push_back(group);
        if (locked.count(id))
            given.locked.push_back(group);
    }
    Walk walk;
    given.order = restrictedOrder(config.getKey("/Order"), listed, kept, map, walk, 0);
    auto radio = config.getKey("/RBGroups");
    if (radio.isArray()) {
        given.radioButtons = QPDFObjectHandle::newArray();
        for (int i = 0; i < radio.getArrayNItems() && i < kMaxObjectsWalked; ++i) {
            auto members = QPDFObjectHandle::newArray();
            for (const QPDFObjGen& id : groupsIn(radio.getArrayItem(i)))
                if (kept.count(id) && listed.count(id))
                    members.appendItem(map(document.getObject(id)));
            // A radio button set makes its members exclude each other, which takes at least two:
            // [A B C] with only A kept adds nothing.
            if (members.getArrayNItems() > 1)
                given.radioButtons.appendItem(members);
        }
    }
    // Usage applications: a layer shown on screen and not printed, say, by its /Usage.
    auto usage = config.getKey("/AS");
    if (usage.isArray()) {
        given.usage = QPDFObjectHandle::newArray();
        for (int i = 0; i < usage.getArrayNItems() && i < kMaxObjectsWalked; ++i) {
            auto application = usage.getArrayItem(i);
            if (!application.isDictionary() || !application.getKey("/Event").isName())
                continue;
            auto members = QPDFObjectHandle::newArray();
            for (const QPDFObjGen& id : groupsIn(application.getKey("/OCGs")))
                if (kept.count(id) && listed.count(id))
                    members.appendItem(map(document.getObject(id)));
            if (members.getArrayNItems() == 0)
                continue;
            // Built from fresh names and mapped groups instead of copying the dictionary, so that
            // nothing in it refers back to the source.
            auto copy = QPDFObjectHandle::newDictionary();
            copy.replaceKey("/Event", QPDFObjectHandle::newName(application.getKey("/Event").getName()));
            auto categories = QPDFObjectHandle::newArray();
            auto category = application.getKey("/Category");
            if (category.isArray())
                for (int k = 0; k < category.getArrayNItems() && k < 16; ++k)
                    if (category.getArrayItem(k).isName())
                        categories.appendItem(QPDFObjectHandle::newName(category.getArrayItem(k).getName()));
            copy.replaceKey("/Category", categories);
            copy.replaceKey("/OCGs", members);
            given.usage.appendItem(copy);
        }
    }
    return given;
}

void appendAll(QPDFObjectHandle array, const std::vector<QPDFObjectHandle>& items)
{
    for (auto item : items)
        array.appendItem(item);
}

}  // namespace

void OutputOptionalContent::pageCopied(QPDF& output, PdfSourceFile& source, QPDFObjectHandle sourcePage)
{
    // Pages already in the output need no mapping; their layers are taken as the output's own
    // below.
    if (&source.qpdf() == &output || !sourcePage.isDictionary())
        return;
    if (!ownTaken_) {
        // The output's own layers, when it has pages of its own, read before this
        // class writes any: a second save would otherwise take them twice.
        ownTaken_ = true;
        auto own = output.getRoot().getKey("/OCProperties");
        if (own.isDictionary()) {
            const auto listed = groupsIn(own.getKey("/OCGs"));
            // The output's groups are both listed and kept, and the mapping returns them unchanged
            // since they are already in the right document.
            own_ = groupsGiven(output, listed, listed, [](QPDFObjectHandle group) { return group; });
            hasOwn_ = true;
        }
    }
    // One state per source serial: the list of groups is read at its first page and reused for the
    // later ones.
    auto [entry, added] = sources_.try_emplace(source.serial());
    Source& state = entry->second;
    if (added) {
        auto groups = dictionaryEntry(source.qpdf().getRoot().getKey("/OCProperties"), "/OCGs");
        state.listed = groupsIn(groups);
        state.none = state.listed.empty();
        // Pages copied with all their resources: all groups of the document.
        state.all = source.copyHelpers().resourceTrimmer() == nullptr;
    }
    // When all groups are taken, the first page settles the source and later pages have nothing to
    // add.
    if (state.none || (state.all && given_.count(source.serial())))
        return;
    // The set only grows, so an equal size afterwards means that this page brought no new group.
    const size_t before = state.used.size();
    if (state.all) {
        state.used = state.listed;
    } else {
        // A new walk for each page, so one page's heavy resources do not use up the budget of the
        // next.
        Walk walk;
        addGroupsOfResources(sourcePage.getKey("/Resources"), state.used, walk, 0);
        auto annots = sourcePage.getKey("/Annots");
        if (annots.isArray())
            for (int i = 0; i < annots.getArrayNItems() && i < kMaxObjectsWalked; ++i)
                addGroupsOf(annots.getArrayItem(i).getKey("/OC"), state.used);
    }
    // The check on given_ lets a source's first page through even when it uses no group, leaving
    // an empty record that write copes with.
    if (state.used.size() == before && given_.count(source.serial()))
        return;
    // The serial is queued once, while the record below is rebuilt whole from all groups used so
    // far, so that /Order and the radio sets take in groups from several pages.
    if (!given_.count(source.serial()))
        order_.push_back(source.serial());
    // Small dictionaries, copied once each; the copy of a group a copied page
    // already refers to is that same object.
    given_[source.serial()] = groupsGiven(source.qpdf(), state.listed, state.used, [&](QPDFObjectHandle group) {
        // copyForeignObject accepts indirect objects only; groupsGiven skips a group mapped to
        // null.
        return group.isIndirect() ? output.copyForeignObject(group) : QPDFObjectHandle::newNull();
    });
}

void OutputOptionalContent::write(QPDF& output)
{
    // Without a record from any source the output's existing /OCProperties stays untouched.
    if (given_.empty())
        return;
    std::vector<Groups> all;
    if (hasOwn_)
        all.push_back(own_);  // the output's own layers come first
    for (long long serial : order_)
        all.push_back(given_[serial]);

    auto groups = QPDFObjectHandle::newArray();
    auto on = QPDFObjectHandle::newArray();
    auto off = QPDFObjectHandle::newArray();
    auto locked = QPDFObjectHandle::newArray();
    auto order = QPDFObjectHandle::newArray();
    auto radio = QPDFObjectHandle::newArray();
    auto usage = QPDFObjectHandle::newArray();
    // A group that turns up in several records is listed once, with the visibility of the first.
    std::set<QPDFObjGen> seen;
    for (Groups& given : all) {
        std::set<QPDFObjGen> hidden;
        for (QPDFObjectHandle group : given.off)
            hidden.insert(group.getObjGen());
        for (QPDFObjectHandle group : given.groups) {
            if (!seen.insert(group.getObjGen()).second)
                continue;
            groups.appendItem(group);
            (hidden.count(group.getObjGen()) ? off : on).appendItem(group);
        }
        appendAll(locked, given.locked);
        // The top-level entries are appended one by one, so the sources' layers stand side by side
        // instead of one nested list per source.
        if (given.order.isArray())
            for (int i = 0; i < given.order.getArrayNItems(); ++i)
                order.appendItem(given.order.getArrayItem(i));
        if (given.radioButtons.isArray())
            for (int i = 0; i < given.radioButtons.getArrayNItems(); ++i)
                radio.appendItem(given.radioButtons.getArrayItem(i));
        if (given.usage.isArray())
            for (int i = 0; i < given.usage.getArrayNItems(); ++i)
                usage.appendItem(given.usage.getArrayItem(i));
    }
    if (groups.getArrayNItems() == 0)
        return;
    auto config = QPDFObjectHandle::newDictionary();
    // Each group is named in either /ON or /OFF, so the base state decides nothing for the groups
    // listed here.
    config.replaceKey("/BaseState", QPDFObjectHandle::newName("/ON"));
    config.replaceKey("/ON", on);
    config.replaceKey("/OFF", off);
    if (order.getArrayNItems() > 0)
        config.replaceKey("/Order", order);
    if (radio.getArrayNItems() > 0)
        config.replaceKey("/RBGroups", radio);
    if (locked.getArrayNItems() > 0)
        config.replaceKey("/Locked", locked);
    if (usage.getArrayNItems() > 0)
        config.replaceKey("/AS", usage);
    auto properties = QPDFObjectHandle::newDictionary();
    properties.replaceKey("/OCGs", groups);
    properties.replaceKey("/D", config);
    // Replaces the whole entry; the output's own layers remain because own_ was merged in above.
    output.getRoot().replaceKey("/OCProperties", properties);
}
