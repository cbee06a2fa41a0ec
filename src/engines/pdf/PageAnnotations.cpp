#include "engines/pdf/PageAnnotations.h"

#include <qpdf/QPDF.hh>

#include <vector>

namespace {

// Keys of a field (not of its widget), moved to a field of their own when a widget
// that is its own field gets a second widget.
const char* const kFieldKeys[] = {"/FT", "/T", "/TU",     "/TM", "/Ff", "/V",    "/DV", "/Opt",
                                  "/TI", "/I", "/MaxLen", "/RV", "/DS", "/Lock", "/SV"};
// Inherited by widgets from their field: the field gets them, the widget keeps its own.
const char* const kSharedKeys[] = {"/DA", "/Q", "/AA"};

// Replaces `from` by `to` in `list`; whether it was there.
bool replaceItem(QPDFObjectHandle list, QPDFObjectHandle from, QPDFObjectHandle to)
{
    if (!list.isArray())
        return false;
    const int count = list.getArrayNItems();
    for (int i = 0; i < count; ++i) {
        auto item = list.getArrayItem(i);
        if (item.isIndirect() && item.getObjGen() == from.getObjGen()) {
            list.setArrayItem(i, to);
            return true;
        }
    }
    return false;
}

}  // namespace

void PageAnnotations::claim(QPDFObjectHandle page)
{
    auto annots = page.getKey("/Annots");
    if (!annots.isArray())
        return;
    std::vector<QPDFObjectHandle> list = annots.getArrayAsVector();
    std::map<QPDFObjGen, QPDFObjectHandle> copies;  // annotation of another page -> this page's copy
    for (auto& annot : list) {
        if (!annot.isIndirect() || !annot.isDictionary())
            continue;  // a direct annotation is written out with each page that lists it
        const QPDFObjGen annotation = annot.getObjGen();
        auto owner = owners_.try_emplace(annotation, page.getObjGen()).first;
        if (owner->second == page.getObjGen())
            continue;
        auto copy = copies.find(annotation);
        if (copy == copies.end()) {
            copy = copies.emplace(annotation, copyFor(annot, page)).first;
            owners_.emplace(copy->second.getObjGen(), page.getObjGen());
        }
        annot = copy->second;
    }
    if (copies.empty())
        return;
    // A popup and its markup annotation, a reply and what it answers: pointed at the copies.
    for (auto& [original, copy] : copies) {
        for (const char* key : {"/Popup", "/IRT", "/Parent"}) {
            if (key == std::string("/Parent") && !copy.getKey("/Subtype").isNameAndEquals("/Popup"))
                continue;  // a widget's parent is its field
            auto linked = copy.getKey(key);
            if (!linked.isIndirect())
                continue;
            auto found = copies.find(linked.getObjGen());
            if (found != copies.end())
                copy.replaceKey(key, found->second);
        }
    }
    page.replaceKey("/Annots", QPDFObjectHandle::newArray(list));
}

QPDFObjectHandle PageAnnotations::copyFor(QPDFObjectHandle annot, QPDFObjectHandle page)
{
    const bool widget = annot.getKey("/Subtype").isNameAndEquals("/Widget");
    if (widget && annot.hasKey("/T")) {
        // A widget that is its own field: the field moves to a dictionary of its
        // own, of which this widget and its copy are the two kids.
        auto field = document_.makeIndirectObject(QPDFObjectHandle::newDictionary());
        for (const char* key : kFieldKeys) {
            if (annot.hasKey(key)) {
                field.replaceKey(key, annot.getKey(key));
                annot.removeKey(key);
            }
        }
        for (const char* key : kSharedKeys)
            if (annot.hasKey(key))
                field.replaceKey(key, annot.getKey(key));
        auto parent = annot.getKey("/Parent");
        if (parent.isDictionary()) {
            field.replaceKey("/Parent", parent);
            replaceItem(parent.getKey("/Kids"), annot, field);
        } else {
            replaceItem(document_.getRoot().getKey("/AcroForm").getKey("/Fields"), annot, field);
        }
        field.replaceKey("/Kids", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{annot}));
        annot.replaceKey("/Parent", field);
    }
    auto copy = document_.makeIndirectObject(annot.shallowCopy());
    if (copy.hasKey("/P"))
        copy.replaceKey("/P", page);
    if (widget) {
        auto field = copy.getKey("/Parent");
        if (field.isDictionary() && field.isIndirect()) {
            auto kids = field.getKey("/Kids");
            if (kids.isArray())
                kids.appendItem(copy);
            else
                field.replaceKey("/Kids", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{annot, copy}));
        }
    }
    return copy;
}
