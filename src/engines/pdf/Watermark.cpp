// Where a page is as a viewer shows it, and the drawing of the watermark on pages.

#include "engines/pdf/Watermark.h"

#include "base/EngineError.h"

#include <QDir>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <vector>

// ---------------------------------------------------------------------------
// Where a page is shown

namespace {

struct Box {
    double left, bottom, right, top;
    bool valid() const { return right > left && top > bottom; }
};

std::optional<Box> boxOf(QPDFObjectHandle value)
{
    if (!value.isRectangle())
        return std::nullopt;
    const auto r = value.getArrayAsRectangle();
    Box box{std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::max(r.llx, r.urx), std::max(r.lly, r.ury)};
    if (!box.valid() || !std::isfinite(box.left) || !std::isfinite(box.right) || !std::isfinite(box.bottom)
        || !std::isfinite(box.top))
        return std::nullopt;
    return box;
}

QByteArray number(double value)
{
    if (std::abs(value) < 0.0005)
        return QByteArrayLiteral("0");
    QByteArray text = QByteArray::number(value, 'f', 3);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text;
}

}  // namespace

PageView PageView::of(QPDFObjectHandle page)
{
    QPDFPageObjectHelper helper(page);
    PageView view;
    // Viewers show a page without a usable media box as US Letter.
    Box media{0, 0, 612, 792};
    if (auto box = boxOf(helper.getAttribute("/MediaBox", false)))
        media = *box;
    Box shown = media;
    if (auto crop = boxOf(helper.getAttribute("/CropBox", false))) {
        const Box clipped{std::max(crop->left, media.left), std::max(crop->bottom, media.bottom),
                          std::min(crop->right, media.right), std::min(crop->top, media.top)};
        if (clipped.valid())
            shown = clipped;
    }
    view.left = shown.left;
    view.bottom = shown.bottom;
    view.right = shown.right;
    view.top = shown.top;

    // As viewers read /Rotate: a multiple of 90, any sign, anything else counts as 0.
    QPDFObjectHandle rotate = helper.getAttribute("/Rotate", false);
    if (rotate.isInteger()) {
        const long long degrees = rotate.getIntValue();
        if (degrees % 90 == 0)
            view.rotation = static_cast<int>(((degrees % 360) + 360) % 360);
    }
    QPDFObjectHandle unit = page.getKey("/UserUnit");
    double userUnit = 0;
    if (unit.getValueAsNumber(userUnit) && userUnit > 0 && std::isfinite(userUnit))
        view.userUnit = userUnit;
    return view;
}

QByteArray PageView::placementMatrix(double x, double y, QSizeF size, const UnitSquareMap& orientation) const
{
    // Screen coordinates (sx to the right, sy downwards from the top-left corner as
    // shown) map to user space according to the clockwise rotation of the page; an
    // image point (u, v) of the unit square lies at sx = x + u*w, sy = y + (1-v)*h.
    const double X = x / userUnit;
    const double Y = y / userUnit;
    const double w = size.width() / userUnit;
    const double h = size.height() / userUnit;
    double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
    switch (rotation) {
    case 90:  // user x = left + sy, user y = bottom + sx
        b = w;
        c = -h;
        e = left + Y + h;
        f = bottom + X;
        break;
    case 180:  // user x = right - sx, user y = bottom + sy
        a = -w;
        d = -h;
        e = right - X;
        f = bottom + Y + h;
        break;
    case 270:  // user x = right - sy, user y = top - sx
        b = -w;
        c = h;
        e = right - Y - h;
        f = top - X;
        break;
    default:  // user x = left + sx, user y = top - sy
        a = w;
        d = h;
        e = left + X;
        f = top - Y - h;
        break;
    }
    // The image's own turn first: (u, v) -> (u', v') -> page.
    const UnitSquareMap& o = orientation;
    const double A = a * o.a + c * o.b;
    const double B = b * o.a + d * o.b;
    const double C = a * o.c + c * o.d;
    const double D = b * o.c + d * o.d;
    const double E = a * o.e + c * o.f + e;
    const double F = b * o.e + d * o.f + f;
    return number(A) + ' ' + number(B) + ' ' + number(C) + ' ' + number(D) + ' ' + number(E) + ' ' + number(F);
}

// ---------------------------------------------------------------------------
// Drawing on pages

WatermarkPlan::WatermarkPlan(QSizeF imageSize, double x, double y, const UnitSquareMap& orientation)
    : size_(imageSize)
    , orientation_(orientation)
    , x_(x)
    , y_(y)
{}

void WatermarkPlan::addPage(QPDFObjectHandle page)
{
    PagePlan plan;
    plan.page = page;
    QPDFPageObjectHelper helper(page);

    // The page gets resources of its own (inherited ones pushed down), copied at the
    // top level only: the copies' keys are replaced, never their items changed.
    QPDFObjectHandle resources = helper.getAttribute("/Resources", false);
    plan.resources = resources.isDictionary() ? resources.unsafeShallowCopy() : QPDFObjectHandle::newDictionary();
    QPDFObjectHandle xobjects = plan.resources.getKey("/XObject");
    plan.xobjects = xobjects.isDictionary() ? xobjects.unsafeShallowCopy() : QPDFObjectHandle::newDictionary();
    for (int n = 0;; ++n) {
        plan.name = "/FwWm" + std::to_string(n);
        if (!plan.xobjects.hasKey(plan.name))
            break;
    }

    QPDFObjectHandle contents = page.getKey("/Contents");
    if (contents.isStream()) {
        plan.contents.push_back(contents);
    } else if (contents.isArray()) {
        for (int i = 0; i < contents.getArrayNItems(); ++i) {
            QPDFObjectHandle item = contents.getArrayItem(i);
            if (item.isStream())
                plan.contents.push_back(item);
        }
    }

    const QByteArray draw = "q " + PageView::of(page).placementMatrix(x_, y_, size_, orientation_) + " cm "
                            + QByteArray::fromStdString(plan.name) + " Do Q\n";

    std::vector<QPDFObjGen> streams;
    for (const QPDFObjectHandle& stream : plan.contents)
        streams.push_back(stream.getObjGen());
    auto known = contentEnds_.find(streams);
    if (known == contentEnds_.end())
        known = contentEnds_.emplace(streams, readPageContentEnd(plan.contents)).first;
    const PageContentEnd end = known->second;

    if (plan.contents.empty()) {
        plan.drawing = draw;
    } else if (end.closed) {
        // The page's own content runs inside q ... Q, so whatever state it leaves
        // behind (a transformation, a clip, colours) cannot move or hide the picture;
        // the saves it leaves open are closed first.
        plan.drawing = "\n" + QByteArray("Q\n").repeated(end.openSaves + 1) + draw;
    } else {
        // Appended, the drawing would be read as part of what the content left open.
        for (int n = 0;; ++n) {
            plan.formName = "/FwPage" + std::to_string(n);
            if (!plan.xobjects.hasKey(plan.formName))
                break;
        }
        plan.ownResources = resources;
        QPDFObjectHandle media = helper.getAttribute("/MediaBox", false);
        plan.mediaBox = media.isRectangle() ? QPDFObjectHandle::newArray(media.getArrayAsRectangle())
                                            : QPDFObjectHandle::parse("[0 0 612 792]");
        plan.drawing = "q " + QByteArray::fromStdString(plan.formName) + " Do Q\n" + draw;
    }
    pages_.push_back(std::move(plan));
}

namespace {

// The page's own content as a form; pages drawing the same streams with the same
// resources in the same box share one.
// (A template: the plan is a private type of WatermarkPlan, and the fuzzing build is C++17.)
template <typename PagePlan>
QPDFObjectHandle pageForm(QPDF& doc, PagePlan& plan, std::map<std::string, QPDFObjectHandle>& forms)
{
    std::string key;
    if (plan.ownResources.isIndirect() || !plan.ownResources.isInitialized() || plan.ownResources.isNull()) {
        for (const QPDFObjectHandle& stream : plan.contents)
            key += stream.getObjGen().unparse(' ') + ',';
        key += (plan.ownResources.isIndirect() ? plan.ownResources.getObjGen().unparse(' ') : std::string("-")) + ','
               + plan.mediaBox.unparse();
    }
    if (!key.empty()) {
        if (auto found = forms.find(key); found != forms.end())
            return found->second;
    }
    QPDFObjectHandle form = pageContentAsForm(doc, plan.contents, plan.ownResources, plan.mediaBox);
    if (!key.empty())
        forms.emplace(key, form);
    return form;
}

}  // namespace

void WatermarkPlan::commit(QPDF& doc, QPDFObjectHandle image, WatermarkStreams* shared)
{
    WatermarkStreams own;
    WatermarkStreams& streams = shared ? *shared : own;
    QPDFObjectHandle& opening = streams.opening;                          // one shared "q" stream
    std::map<QByteArray, QPDFObjectHandle>& drawings = streams.drawings;  // pages placed alike share their drawing
    for (PagePlan& plan : pages_) {
        plan.xobjects.replaceKey(plan.name, image);
        plan.resources.replaceKey("/XObject", plan.xobjects);
        plan.page.replaceKey("/Resources", plan.resources);

        QPDFObjectHandle contents = QPDFObjectHandle::newArray();
        if (!plan.formName.empty()) {
            plan.xobjects.replaceKey(plan.formName, pageForm(doc, plan, streams.pageForms));
        } else if (!plan.contents.empty()) {
            if (!opening.isInitialized())
                opening = QPDFObjectHandle::newStream(&doc, std::string("q\n"));
            contents.appendItem(opening);
            for (const QPDFObjectHandle& stream : plan.contents)
                contents.appendItem(stream);
        }
        QPDFObjectHandle& drawing = drawings[plan.drawing];
        if (!drawing.isInitialized())
            drawing = QPDFObjectHandle::newStream(&doc, plan.drawing.toStdString());
        contents.appendItem(drawing);
        plan.page.replaceKey("/Contents", contents);
    }
    pages_.clear();
}
