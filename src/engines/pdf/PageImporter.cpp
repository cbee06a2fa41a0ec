#include "engines/pdf/PageImporter.h"

#include "engines/pdf/DocumentCopyHelpers.h"
#include "engines/pdf/DocumentVersion.h"
#include "engines/pdf/PageAnnotations.h"
#include "engines/pdf/PageResourceTrimmer.h"
#include "engines/pdf/PageTreeBoundary.h"
#include "engines/pdf/PdfSourceFile.h"

#include <QDir>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <set>
#include <stdexcept>

namespace {

// Key left in a source's link annotation before its page is copied: which source
// page the link goes to and how it shows it. The copy carries it along; it is
// removed before the copy is written.
const char* const kLinkMark = "/FolioweaveLink";

constexpr int kMaxOutlineDepth = 64;
constexpr int kMaxOutlineItems = 100000;

bool isScalar(QPDFObjectHandle item)
{
    return !item.isIndirect() && (item.isNumber() || item.isName() || item.isNull() || item.isBool());
}

// The explicit destination array of a link annotation, or null.
QPDFObjectHandle linkDestination(QPDFObjectHandle annot, PdfSourceFile& source, bool& isLink)
{
    isLink = false;
    if (!annot.isDictionary() || !annot.getKey("/Subtype").isNameAndEquals("/Link"))
        return QPDFObjectHandle::newNull();
    QPDFObjectHandle dest;
    if (annot.hasKey("/Dest")) {
        dest = annot.getKey("/Dest");
    } else {
        auto action = annot.getKey("/A");
        if (!action.isDictionary() || !action.getKey("/S").isNameAndEquals("/GoTo"))
            return QPDFObjectHandle::newNull();  // a web link or another action: kept as it is
        dest = action.getKey("/D");
    }
    isLink = true;
    if (dest.isName() || dest.isString())
        dest = source.copyHelpers().namedDestination(dest);
    if (dest.isDictionary())
        dest = dest.getKey("/D");
    return dest.isArray() ? dest : QPDFObjectHandle::newNull();
}

// The page a destination array names, as a page of `source`.
QPDFObjGen destinationPage(QPDFObjectHandle dest, PdfSourceFile& source)
{
    if (!dest.isArray() || dest.getArrayNItems() < 1)
        return {};
    auto target = dest.getArrayItem(0);
    if (target.isInteger()) {  // some writers give a page number instead of the page
        const long long index = target.getIntValue();
        if (index >= 0 && index < source.pageCount())
            return source.pageObject(static_cast<int>(index));
        return {};
    }
    if (target.isIndirect() && target.isDictionary())
        return target.getObjGen();
    return {};
}

// [page, view...] with the view's numbers and names taken over.
QPDFObjectHandle remappedDestination(QPDFObjectHandle page, QPDFObjectHandle view)
{
    auto dest = QPDFObjectHandle::newArray();
    dest.appendItem(page);
    bool any = false;
    if (view.isArray()) {
        for (int i = 0; i < view.getArrayNItems(); ++i) {
            auto item = view.getArrayItem(i);
            dest.appendItem(isScalar(item) ? item : QPDFObjectHandle::newNull());
            any = true;
        }
    }
    if (!any)
        dest.appendItem(QPDFObjectHandle::newName("/Fit"));
    return dest;
}

}  // namespace

PageImporter::PageImporter(QPDF& destination)
    : destination_(destination)
{
    minimumVersion_ = documentVersion(destination_);
}

PageImporter::~PageImporter() = default;

PageAnnotations& PageImporter::annotations()
{
    if (!annotations_)
        annotations_ = std::make_unique<PageAnnotations>(destination_);
    return *annotations_;
}

QPDFAcroFormDocumentHelper& PageImporter::destinationForms()
{
    if (!destinationForms_)
        destinationForms_ = std::make_unique<QPDFAcroFormDocumentHelper>(destination_);
    return *destinationForms_;
}

void PageImporter::prepareLinks(PdfSourceFile& source, QPDFObjectHandle& page)
{
    if (!source.copyHelpers().preparedPages().insert(page.getObjGen()).second)
        return;
    auto annots = page.getKey("/Annots");
    if (!annots.isArray())
        return;
    for (int i = 0; i < annots.getArrayNItems(); ++i) {
        auto annot = annots.getArrayItem(i);
        if (annot.isDictionary() && annot.hasKey(kLinkMark))
            continue;
        bool isLink = false;
        auto dest = linkDestination(annot, source, isLink);
        if (!isLink)
            continue;
        auto mark = QPDFObjectHandle::newDictionary();
        mark.replaceKey("/S", QPDFObjectHandle::newInteger(source.serial()));
        const QPDFObjGen target = destinationPage(dest, source);
        if (target.isIndirect()) {
            mark.replaceKey("/O", QPDFObjectHandle::newInteger(target.getObj()));
            mark.replaceKey("/G", QPDFObjectHandle::newInteger(target.getGen()));
            auto view = QPDFObjectHandle::newArray();
            for (int k = 1; k < dest.getArrayNItems(); ++k) {
                auto item = dest.getArrayItem(k);
                view.appendItem(isScalar(item) ? item : QPDFObjectHandle::newNull());
            }
            mark.replaceKey("/V", view);
        }
        annot.replaceKey(kLinkMark, mark);
    }
}

void PageImporter::importPage(PdfSourceFile& source, QPDFObjectHandle page, int before)
{
    QPDFPageDocumentHelper pages(destination_);
    const auto& destinationPages = destination_.getAllPages();
    const int count = static_cast<int>(destinationPages.size());
    const int position = before < 0 ? 0 : (before > count ? count : before);
    QPDFObjectHandle reference = position < count ? destinationPages[static_cast<size_t>(position)] : QPDFObjectHandle();

    if (&source.qpdf() == &destination_) {
        // A page of this very document: qpdf adds a shallow copy of the duplicate.
        if (reference.isInitialized())
            pages.addPageAt(QPDFPageObjectHelper(page), true, QPDFPageObjectHelper(reference));
        else
            pages.addPage(QPDFPageObjectHelper(page), false);
        return;
    }

    auto [stateIt, firstFromSource] = sources_.try_emplace(source.serial());
    SourceState& state = stateIt->second;
    if (firstFromSource) {
        // Resources, boxes and rotation inherited from /Pages: onto each page, so a
        // copy taken out of its tree keeps them.
        try {
            source.pushInheritedAttributes();
        } catch (const std::exception&) {
            // A tree too broken to push into; the pages are copied as they are.
        }
        const PDFVersion version = documentVersion(source.qpdf());
        if (minimumVersion_ < version)
            minimumVersion_ = version;
        if (source.readsFromFile()) {
            state.path = source.path();
            state.identity = source.identity();
            // Encrypted data is decrypted on its way to the output: never passed on as stored.
            if (!source.qpdf().isEncrypted())
                state.storedPath = std::make_shared<const QString>(state.path);
        }
        // Forms and layers are copied later through qpdf's own record of the objects
        // it copied: pages of such sources are copied by qpdf too.
        QPDFObjectHandle root = source.qpdf().getRoot();
        if (state.storedPath && !root.getKey("/AcroForm").isDictionary() && !root.getKey("/OCProperties").isDictionary()) {
            OwnCopy& own = ownCopies_[source.qpdf().getUniqueId()];
            if (!own.copier)
                own.copier = std::make_unique<ForeignObjectCopy>(destination_, scalars_, state.storedPath);
            state.ownCopy = &own;
        }
    }

    // A page object that cannot be read (qpdf reads an object nested too deeply as
    // null; damaged files hold numbers) becomes an empty page: the output stays a
    // sound document and its pages keep the numbers the source was counted with.
    if (!page.isDictionary()) {
        auto blank = destination_.makeIndirectObject(
            QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] /Resources << >> >>"));
        if (reference.isInitialized())
            pages.addPageAt(QPDFPageObjectHelper(blank), true, QPDFPageObjectHelper(reference));
        else
            pages.addPage(QPDFPageObjectHelper(blank), false);
        if (!state.firstSinceOutline.isInitialized())
            state.firstSinceOutline = blank;
        return;
    }

    // After the inherited resources are on the page: trimming looks at the page's own.
    if (PageResourceTrimmer* trimmer = source.copyHelpers().resourceTrimmer())
        trimmer->trim(page);
    prepareLinks(source, page);
    std::vector<QPDFObjectHandle> walked;
    (state.ownCopy ? state.ownCopy->depth : state.copyDepth).check(page, state.storedPath ? &walked : nullptr);
    const bool hasAnnots = page.getKey("/Annots").isArray();

    // Copied here rather than by addPage, which would first push the inherited
    // attributes of the whole source tree, reading every page of a source read on
    // demand; they are on this page already. A page copied before comes back as
    // the same object, which addPage then adds as a copy of its own.
    QPDFObjectHandle copied;
    if (state.ownCopy) {
        std::vector<ForeignObjectCopy::CopiedStream> streams;
        try {
            copied = state.ownCopy->copier->copy(page, walked, &streams, source.qpdf().numWarnings() == 0);
        } catch (...) {
            // What this copy walked counts as copied but may be half made: later
            // pages of the source copy everything anew.
            state.ownCopy->depth = ForeignCopyDepth();
            state.ownCopy->copier = std::make_unique<ForeignObjectCopy>(destination_, scalars_, state.storedPath);
            throw;
        }
        for (const auto& stream : streams)
            noteStoredStream(state, stream.source, stream.copy);
    } else {
        copied = destination_.copyForeignObject(page);
        for (const QPDFObjectHandle& object : walked)
            if (QPDFObjectHandle stream = object; stream.isStream())
                noteStoredStream(state, stream,
                                 destination_.copyForeignObject(stream));  // copied already: qpdf hands back the copy
    }
    if (!copied.isInitialized() || !copied.isDictionary())
        throw std::runtime_error("it is not a page that can be copied");  // never put into the output
    if (!state.ownCopy)
        scalars_.share(copied);  // the copier shares them as it copies
    if (reference.isInitialized())
        pages.addPageAt(QPDFPageObjectHelper(copied), true, QPDFPageObjectHelper(reference));
    else
        pages.addPage(QPDFPageObjectHelper(copied), false);
    QPDFObjectHandle copy = destination_.getAllPages()[static_cast<size_t>(position)];

    if (hasAnnots) {
        // A page copied before comes back as a copy of its first copy, whose fields
        // are in the form already; its annotations are made its own below.
        const bool repeated = copy.getObjGen() != copied.getObjGen();
        auto& sourceForms = source.copyHelpers().forms();
        // qpdf copies the fields by themselves, and a field or form entry that is a
        // page tree node would come back empty: such a page keeps its annotations
        // as they were copied with it, without the form.
        if (!repeated && sourceForms.hasAcroForm() && formCopyStaysOffThePageTree(source, page))
            destinationForms().fixCopiedAnnotations(copy, page, sourceForms);
        annotations().claim(copy);
        pagesWithLinks_.push_back(copy);
    }
    state.copies.try_emplace(page.getObjGen(), copy);
    if (!state.firstSinceOutline.isInitialized())
        state.firstSinceOutline = copy;
}

void PageImporter::noteStoredStream(const SourceState& state, QPDFObjectHandle stream, QPDFObjectHandle copy)
{
    if (!state.storedPath || !copy.isStream())
        return;
    if (const auto range = parsedDataRange(stream))
        storedStreams_.add(copy.getObjGen(), StoredStreamRange{state.storedPath, range->first, range->second});
}

QPDFObjectHandle PageImporter::copyOf(long long serial, QPDFObjGen page) const
{
    auto source = sources_.find(serial);
    if (source == sources_.end())
        return {};
    auto copy = source->second.copies.find(page);
    return copy == source->second.copies.end() ? QPDFObjectHandle() : copy->second;
}

std::optional<QString> PageImporter::changedSource() const
{
    for (const auto& [serial, state] : sources_) {
        if (state.path.isEmpty() || !state.identity)
            continue;
        if (FileIdentity::of(state.path) != state.identity)
            return state.path;
    }
    return std::nullopt;
}

QString PageImporter::changedSourceMessage(const QString& path)
{
    return QStringLiteral("\"%1\" changed while it was being read; nothing was written. "
                          "Run the job again once the file is no longer being changed.")
        .arg(QDir::toNativeSeparators(path));
}

void PageImporter::prepareWrite()
{
    std::set<QPDFObjGen> done;
    for (auto& page : pagesWithLinks_) {
        if (!done.insert(page.getObjGen()).second)
            continue;
        auto annots = page.getKey("/Annots");
        if (!annots.isArray())
            continue;
        for (int i = 0; i < annots.getArrayNItems(); ++i) {
            auto annot = annots.getArrayItem(i);
            if (!annot.isDictionary() || !annot.hasKey(kLinkMark))
                continue;
            auto mark = annot.getKey(kLinkMark);
            annot.removeKey(kLinkMark);
            QPDFObjectHandle target;
            if (mark.isDictionary() && mark.getKey("/S").isInteger() && mark.getKey("/O").isInteger()
                && mark.getKey("/G").isInteger()) {
                target = copyOf(mark.getKey("/S").getIntValue(),
                                QPDFObjGen(mark.getKey("/O").getIntValueAsInt(), mark.getKey("/G").getIntValueAsInt()));
            }
            const bool hasDest = annot.hasKey("/Dest");
            if (!target.isInitialized()) {
                // Its page is not in this document: the link stays where it was
                // drawn, with its border and appearance, and goes nowhere.
                annot.removeKey(hasDest ? "/Dest" : "/A");
                continue;
            }
            auto dest = remappedDestination(target, mark.getKey("/V"));
            if (hasDest) {
                annot.replaceKey("/Dest", dest);
            } else {
                auto action = QPDFObjectHandle::newDictionary();
                action.replaceKey("/S", QPDFObjectHandle::newName("/GoTo"));
                action.replaceKey("/D", dest);
                annot.replaceKey("/A", action);
            }
        }
    }
    pagesWithLinks_.clear();
}

void PageImporter::configureWriter(QPDFWriter& writer) const
{
    writer.setMinimumPDFVersion(minimumVersion_);
}

void PageImporter::removeLinkMarks(PdfSourceFile& source)
{
    if (source.copyHelpers().preparedPages().empty())
        return;
    for (const QPDFObjGen& prepared : source.copyHelpers().preparedPages()) {
        auto page = source.qpdf().getObject(prepared);
        auto annots = page.getKey("/Annots");
        if (!annots.isArray())
            continue;
        for (int i = 0; i < annots.getArrayNItems(); ++i) {
            auto annot = annots.getArrayItem(i);
            if (annot.isDictionary())
                annot.removeKey(kLinkMark);
        }
    }
    source.copyHelpers().preparedPages().clear();
}

int PageImporter::addOutlineChildren(QPDFObjectHandle parent, QPDFObjectHandle sourceParent, const SourceState& state,
                                     PdfSourceFile& source, int depth, OutlineWalk& walk)
{
    int visible = 0;
    QPDFObjectHandle previous;
    for (auto kid = sourceParent.getKey("/First"); kid.isDictionary(); kid = kid.getKey("/Next")) {
        // Outline trees of damaged files may loop or share items: each is read once.
        if (walk.budget <= 0 || (kid.isIndirect() && !walk.seen.insert(kid.getObjGen()).second))
            break;
        --walk.budget;
        auto item = destination_.makeIndirectObject(QPDFObjectHandle::newDictionary());
        auto title = kid.getKey("/Title");
        item.replaceKey("/Title", title.isString() ? QPDFObjectHandle::newUnicodeString(title.getUTF8Value())
                                                   : QPDFObjectHandle::newUnicodeString(""));
        item.replaceKey("/Parent", parent);

        QPDFObjectHandle dest = kid.getKey("/Dest");
        if (dest.isNull()) {
            auto action = kid.getKey("/A");
            if (action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo"))
                dest = action.getKey("/D");
        }
        if (dest.isName() || dest.isString())
            dest = source.copyHelpers().namedDestination(dest);
        if (dest.isDictionary())
            dest = dest.getKey("/D");
        const QPDFObjGen target = destinationPage(dest, source);
        if (target.isIndirect()) {
            auto copy = state.copies.find(target);
            if (copy != state.copies.end()) {
                auto view = QPDFObjectHandle::newArray();
                for (int k = 1; k < dest.getArrayNItems(); ++k)
                    view.appendItem(dest.getArrayItem(k));
                item.replaceKey("/Dest", remappedDestination(copy->second, view));
            }
        }
        auto color = kid.getKey("/C");
        if (color.isArray() && color.getArrayNItems() == 3 && isScalar(color.getArrayItem(0)) && isScalar(color.getArrayItem(1))
            && isScalar(color.getArrayItem(2))) {
            auto copied = QPDFObjectHandle::newArray();
            for (int k = 0; k < 3; ++k)
                copied.appendItem(color.getArrayItem(k));
            item.replaceKey("/C", copied);
        }
        auto flags = kid.getKey("/F");
        if (flags.isInteger() && !flags.isIndirect())
            item.replaceKey("/F", QPDFObjectHandle::newInteger(flags.getIntValue()));

        int below = 0;
        if (depth < kMaxOutlineDepth)
            below = addOutlineChildren(item, kid, state, source, depth + 1, walk);
        auto count = kid.getKey("/Count");
        const bool open = count.isInteger() && count.getIntValue() > 0;
        if (below > 0)
            item.replaceKey("/Count", QPDFObjectHandle::newInteger(open ? below : -below));
        visible += 1 + (open ? below : 0);

        if (previous.isInitialized()) {
            previous.replaceKey("/Next", item);
            item.replaceKey("/Prev", previous);
        } else {
            parent.replaceKey("/First", item);
        }
        parent.replaceKey("/Last", item);
        previous = item;
    }
    return visible;
}

void PageImporter::addSourceOutline(PdfSourceFile& source, const QString& title)
{
    auto stateIt = sources_.find(source.serial());
    if (stateIt == sources_.end() || !stateIt->second.firstSinceOutline.isInitialized())
        return;
    SourceState& state = stateIt->second;
    QPDFObjectHandle first = state.firstSinceOutline;
    state.firstSinceOutline = QPDFObjectHandle();

    auto root = destination_.getRoot();
    auto outlines = root.getKey("/Outlines");
    if (!outlines.isDictionary() || !outlines.isIndirect()) {
        outlines = destination_.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines /Count 0 >>"));
        root.replaceKey("/Outlines", outlines);
    }

    auto entry = destination_.makeIndirectObject(QPDFObjectHandle::newDictionary());
    entry.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(title.toStdString()));
    entry.replaceKey("/Parent", outlines);
    entry.replaceKey("/Dest", remappedDestination(first, QPDFObjectHandle::newNull()));

    int below = 0;
    try {
        OutlineWalk walk;
        walk.budget = kMaxOutlineItems;
        auto sourceOutlines = source.qpdf().getRoot().getKey("/Outlines");
        if (sourceOutlines.isDictionary())
            below = addOutlineChildren(entry, sourceOutlines, state, source, 1, walk);
    } catch (const std::exception&) {
        // A broken outline tree: the entry keeps what was read.
        below = 0;
        entry.removeKey("/First");
        entry.removeKey("/Last");
    }
    if (below > 0)
        entry.replaceKey("/Count", QPDFObjectHandle::newInteger(-below));  // shown closed
    scalars_.share(entry);

    auto last = outlines.getKey("/Last");
    if (last.isDictionary()) {
        last.replaceKey("/Next", entry);
        entry.replaceKey("/Prev", last);
    } else {
        outlines.replaceKey("/First", entry);
    }
    outlines.replaceKey("/Last", entry);
    auto count = outlines.getKey("/Count");
    outlines.replaceKey("/Count", QPDFObjectHandle::newInteger((count.isInteger() ? count.getIntValue() : 0) + 1));
}
