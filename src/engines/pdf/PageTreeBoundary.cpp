#include "engines/pdf/PageTreeBoundary.h"

#include "engines/pdf/PdfSourceFile.h"

#include <qpdf/QPDF.hh>

#include <set>
#include <vector>

namespace {

// Viewer preferences are a dictionary of names, numbers and one array of numbers.
constexpr int kMaxSettingsDepth = 32;
// Objects copied in all: shared objects are copied at each place they are used, so
// a file that refers to each twice, level after level, would take forever.
constexpr int kMaxSettingsObjects = 10000;
// Fields and annotations looked at for one page; a form larger than that is copied
// without its fields.
constexpr size_t kMaxFormObjects = 100000;

struct SettingsWalk {
    std::set<QPDFObjGen> path;  // the indirect objects above the one copied
    int budget = kMaxSettingsObjects;
};

QPDFObjectHandle copyLevel(QPDFObjectHandle object, int depth, SettingsWalk& walk)
{
    if (depth > kMaxSettingsDepth || --walk.budget < 0 || object.isStream() || isPageOrPageTreeNode(object))
        return QPDFObjectHandle::newNull();
    std::set<QPDFObjGen>& path = walk.path;
    const bool indirect = object.isIndirect();
    if (indirect && !path.insert(object.getObjGen()).second)
        return QPDFObjectHandle::newNull();  // refers back to itself
    QPDFObjectHandle copy;
    if (object.isArray()) {
        copy = QPDFObjectHandle::newArray();
        for (int i = 0; i < object.getArrayNItems(); ++i)
            copy.appendItem(copyLevel(object.getArrayItem(i), depth + 1, walk));
    } else if (object.isDictionary()) {
        copy = QPDFObjectHandle::newDictionary();
        for (auto& [key, value] : object.getDictAsMap())
            if (!value.isNull())
                copy.replaceKey(key, copyLevel(value, depth + 1, walk));
    } else if (object.isScalar()) {
        copy = QPDFObjectHandle::parse(object.unparseResolved());  // direct, of no document
    } else {
        copy = QPDFObjectHandle::newNull();
    }
    if (indirect)
        path.erase(object.getObjGen());
    return copy;
}

}  // namespace

bool isPageOrPageTreeNode(QPDFObjectHandle object)
{
    if (!object.isDictionary())
        return false;
    QPDFObjectHandle type = object.getKey("/Type");
    return type.isNameAndEquals("/Pages") || type.isNameAndEquals("/Page");
}

QPDFObjectHandle settingsCopy(QPDFObjectHandle object)
{
    SettingsWalk walk;
    return copyLevel(object, 0, walk);
}

bool formCopyStaysOffThePageTree(PdfSourceFile& source, QPDFObjectHandle page)
{
    QPDFObjectHandle form = source.qpdf().getRoot().getKey("/AcroForm");
    if (form.isDictionary() && isPageOrPageTreeNode(form.getKey("/DR")))
        return false;
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray())
        return true;
    std::set<QPDFObjGen> seen;
    std::vector<QPDFObjectHandle> pending;
    for (int i = 0; i < annots.getArrayNItems(); ++i)
        pending.push_back(annots.getArrayItem(i));
    while (!pending.empty()) {
        QPDFObjectHandle item = pending.back();
        pending.pop_back();
        if (!item.isDictionary() || (item.isIndirect() && !seen.insert(item.getObjGen()).second))
            continue;
        if (isPageOrPageTreeNode(item) || seen.size() > kMaxFormObjects)
            return false;
        pending.push_back(item.getKey("/Parent"));
        QPDFObjectHandle kids = item.getKey("/Kids");
        if (kids.isArray())
            for (int i = 0; i < kids.getArrayNItems(); ++i)
                pending.push_back(kids.getArrayItem(i));
    }
    return true;
}
