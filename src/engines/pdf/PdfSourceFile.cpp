#include "engines/pdf/PdfSourceFile.h"
#include "engines/pdf/DictionaryEntry.h"

#include "engines/pdf/DocumentCopyHelpers.h"
#include "engines/pdf/DocumentsLeftAtExit.h"
#include "engines/pdf/OnDemandPages.h"
#include "engines/pdf/PageTreeRepair.h"
#include "engines/pdf/PasswordEncodings.h"

#include <QFileInfo>

#include <qpdf/ClosedFileInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>

#include <algorithm>
#include <atomic>
#include <climits>
#include <deque>
#include <mutex>
#include <tuple>
#include <stdexcept>
#include <vector>

namespace {

std::atomic<long long> g_nextSerial{1};

// A document read on demand is read afresh after at least this many pages, or a
// sixteenth of its pages when that is more: each reading parses the
// cross-reference table again (a few milliseconds for thousands of pages), and the
// pages read in between cost about 4 KB each. Smaller documents are read at once.
constexpr int kPagesPerReading = 128;
std::atomic<int> g_pagesPerReading{kPagesPerReading};

thread_local PdfSourceFile::SharedReadings* t_sharedReadings = nullptr;

// A document whose fields would be shared by its listings.
bool hasFormFields(QPDF& qpdf)
{
    try {
        QPDFObjectHandle fields = dictionaryEntry(qpdf.getRoot().getKey("/AcroForm"), "/Fields");
        return fields.isArray() && fields.getArrayNItems() > 0;
    } catch (const std::exception&) {
        return true;  // not read: not shared
    }
}

}  // namespace

struct PdfSourceFile::FileHold {
    std::shared_ptr<ClosedFileInputSource> keptOpen;
    std::shared_ptr<BlockCachedFileSource> cached;
    ~FileHold()
    {
        if (keptOpen)
            keptOpen->stayOpen(false);
        SourceFileInput::fileNoLongerParsed(cached);
    }
};

// Documents only opened and counted, kept for the job that opens them next. Kept
// from this many pages: below, parsing again costs less than a millisecond. At
// most a few documents and pages: each page parsed holds a few kilobytes.
struct PdfSourceFile::Parse {
    std::shared_ptr<QPDF> qpdf;
    std::shared_ptr<FileHold> hold;
    QString path;
    std::string password;
    std::optional<FileIdentity> identity;
    int pages = 0;
};

namespace {

constexpr int kCountedPagesMin = 128;
constexpr int kCountedPagesMax = 8192;
constexpr size_t kCountedDocumentsMax = 4;

std::mutex g_countedMutex;
std::deque<std::shared_ptr<PdfSourceFile::Parse>>& countedParses()
{
    // Most recent first. Never destroyed: at exit qpdf may be gone before it.
    static auto* parses = new std::deque<std::shared_ptr<PdfSourceFile::Parse>>();
    return *parses;
}

}  // namespace

bool PdfSourceFile::keepIfOnlyCounted() noexcept
{
    if (!counted_ || sharedParse_ || onDemand_ || !identity_ || path_.isEmpty())
        return false;
    try {
        const int pages = pageCount();
        if (pages < kCountedPagesMin || pages > kCountedPagesMax)
            return false;
        auto parse = std::make_shared<Parse>();
        parse->qpdf = qpdf_;
        parse->hold = hold_;
        parse->path = path_;
        parse->password = password_;
        parse->identity = identity_;
        parse->pages = pages;
        std::deque<std::shared_ptr<Parse>> dropped;  // let go of outside the lock
        {
            std::lock_guard<std::mutex> lock(g_countedMutex);
            auto& parses = countedParses();
            parses.push_front(std::move(parse));
            int total = 0;
            for (auto it = parses.begin(); it != parses.end();) {
                total += (*it)->pages;
                if (size_t(it - parses.begin()) >= kCountedDocumentsMax || total > kCountedPagesMax) {
                    dropped.push_back(*it);
                    it = parses.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (const std::shared_ptr<Parse>& old : dropped)
            DocumentsLeftAtExit::release(std::move(old->qpdf), old->pages);
        return true;
    } catch (...) {
        return false;  // not kept: the job parses the file again
    }
}

void PdfSourceFile::forgetCountedDocuments()
{
    std::deque<std::shared_ptr<Parse>> dropped;
    std::lock_guard<std::mutex> lock(g_countedMutex);
    dropped.swap(countedParses());
}

int PdfSourceFile::countedDocumentsKept()
{
    std::lock_guard<std::mutex> lock(g_countedMutex);
    return static_cast<int>(countedParses().size());
}

std::shared_ptr<PdfSourceFile> PdfSourceFile::fromParse(const Parse& parse, const QString& path)
{
    std::shared_ptr<PdfSourceFile> file(new PdfSourceFile(parse.qpdf, path));
    file->hold_ = parse.hold;
    file->password_ = parse.password;
    file->identity_ = parse.identity;
    file->pageListRead_ = true;  // counted
    return file;
}

// The parse of a document only counted and closed, if one of this file as it is now
// (by any name) is kept, taken out of the kept ones.
std::shared_ptr<PdfSourceFile::Parse> takeCountedParse(const std::optional<FileIdentity>& identity, const std::string& password)
{
    if (!identity)
        return nullptr;
    std::lock_guard<std::mutex> lock(g_countedMutex);
    auto& parses = countedParses();
    for (auto it = parses.begin(); it != parses.end(); ++it) {
        if ((*it)->identity == identity && (*it)->password == password) {
            std::shared_ptr<PdfSourceFile::Parse> parse = *it;
            parses.erase(it);
            return parse;
        }
    }
    return nullptr;
}

bool PdfSourceFile::SharedReadings::Key::operator<(const Key& other) const
{
    const auto tie = [](const Key& key) {
        const FileIdentity& i = key.identity;
        return std::tie(i.device, i.inode, i.size, i.modifiedSeconds, i.modifiedNanoseconds, i.changedSeconds,
                        i.changedNanoseconds, key.password);
    };
    return tie(*this) < tie(other);
}

PdfSourceFile::SharedReadings::SharedReadings(const std::vector<Listed>& listed)
    : previous_(t_sharedReadings)
{
    std::map<Key, int> counts;
    for (const Listed& file : listed)
        if (const std::optional<FileIdentity> identity = FileIdentity::of(file.path))
            ++counts[Key{*identity, file.password.toStdString()}];
    for (const auto& [key, count] : counts)
        if (count > 1)
            remaining_.emplace(key, count);
    t_sharedReadings = this;
}

PdfSourceFile::SharedReadings::~SharedReadings()
{
    t_sharedReadings = previous_;
}

PdfSourceFile::PdfSourceFile(std::shared_ptr<QPDF> qpdf, QString path)
    : qpdf_(std::move(qpdf))
    , path_(std::move(path))
    , serial_(g_nextSerial.fetch_add(1))
    , helpers_(std::make_unique<DocumentCopyHelpers>(qpdf_))
{}

PdfSourceFile::~PdfSourceFile()
{
    helpers_.reset();  // first: the helpers refer to the document
    // A parse kept for the next job is let go of with the kept parse.
    const bool kept = keepIfOnlyCounted();
    int pages = 0;
    try {
        // Only when counting reads nothing: a page tree refused when the file was
        // opened may be too deep to be read at all.
        if (onDemand_ || pageListRead_)
            pages = pageCount();
    } catch (...) {}
    onDemand_.reset();
    // Before the file is let go: the parsed objects may still read from it. A
    // document held until the process ends reads nothing more.
    if (kept)
        qpdf_.reset();
    else
        DocumentsLeftAtExit::release(std::move(qpdf_), pages);
    hold_.reset();
}

int PdfSourceFile::pageCount() const
{
    if (onDemand_)
        return onDemand_->pageCount();
    const size_t pages = qpdf_->getAllPages().size();
    return pages > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(pages);
}

QPDFObjectHandle PdfSourceFile::page(int index)
{
    counted_ = false;
    if (onDemand_)
        return onDemand_->page(index);
    return qpdf_->getAllPages().at(static_cast<size_t>(index));
}

QPDFObjGen PdfSourceFile::pageObject(int index) const
{
    if (onDemand_)
        return onDemand_->pageObject(index);
    return qpdf_->getAllPages().at(static_cast<size_t>(index)).getObjGen();
}

void PdfSourceFile::pushInheritedAttributes()
{
    counted_ = false;
    if (!onDemand_)
        qpdf_->pushInheritedAttributesToPage();
}

void PdfSourceFile::forgetPagesRead()
{
    if (!onDemand_ || !onDemand_->worthReadingAfresh())
        return;
    onDemand_->readAfresh();  // on failure the previous reading stays, with its helpers
    qpdf_ = onDemand_->document();
    // The helpers hold objects of the reading they were made for.
    helpers_->documentReplaced(&onDemand_->sharedResources());
}

int PdfSourceFile::readings() const
{
    return onDemand_ ? onDemand_->readings() : 1;
}

void PdfSourceFile::setPagesPerReading(int pages)
{
    g_pagesPerReading.store(pages > 0 ? pages : kPagesPerReading);
}
int PdfSourceFile::pagesPerReading()
{
    return g_pagesPerReading.load();
}

void PdfSourceFile::setCopyUsedResourcesOnly(bool on)
{
    counted_ = false;
    helpers_->setCopyUsedResourcesOnly(on, onDemand_ ? &onDemand_->sharedResources() : nullptr);
}

std::shared_ptr<PdfSourceFile> PdfSourceFile::createEmpty()
{
    auto qpdf = std::make_shared<QPDF>();
    qpdf->setSuppressWarnings(true);
    qpdf->emptyPDF();
    std::shared_ptr<PdfSourceFile> file(new PdfSourceFile(std::move(qpdf), QString()));
    file->pageListRead_ = true;  // none yet; those added are added to the list
    return file;
}

std::shared_ptr<PdfSourceFile> PdfSourceFile::open(const QString& path, const QString& password, PageReading reading)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        throw PdfOpenError(PdfOpenFailure::FileNotFound, "the file does not exist");
    if (!info.isFile())
        throw PdfOpenError(PdfOpenFailure::FileNotFound, "not a file");
    if (!info.isReadable())
        throw PdfOpenError(PdfOpenFailure::FileNotFound, "the file cannot be read");
    // Taken before the file is read: a change while it is read then shows as a
    // different identity when the output is written.
    const std::optional<FileIdentity> identity = FileIdentity::of(path);

    // A file listed again: a document of its own over the parse of its first listing.
    SharedReadings* sharing = reading == PageReading::AllAtOnce ? t_sharedReadings : nullptr;
    std::optional<SharedReadings::Key> key;
    if (sharing && identity) {
        key = SharedReadings::Key{*identity, password.toStdString()};
        auto remaining = sharing->remaining_.find(*key);
        if (remaining == sharing->remaining_.end()) {
            key.reset();
        } else {
            const bool last = --remaining->second == 0;
            auto kept = sharing->kept_.find(*key);
            if (kept != sharing->kept_.end()) {
                const std::shared_ptr<Parse> parse = kept->second;
                if (last)
                    sharing->kept_.erase(kept);
                ++sharing->shared_;
                std::shared_ptr<PdfSourceFile> file = fromParse(*parse, path);
                file->sharedParse_ = true;
                return file;
            }
            if (last)
                key.reset();  // nothing to keep for later
        }
    }

    // Opened and counted a moment ago, as the file list does: that parse serves a
    // reading at once. One on demand starts from a reading of its own, and the
    // parse, with every page of the tree, would be held for nothing.
    if (reading == PageReading::OnDemand)
        takeCountedParse(identity, password.toStdString());
    if (reading == PageReading::AllAtOnce) {
        if (const std::shared_ptr<Parse> parse = takeCountedParse(identity, password.toStdString())) {
            std::shared_ptr<PdfSourceFile> file = fromParse(*parse, path);
            file->counted_ = true;
            if (key && !hasFormFields(*file->qpdf_)) {
                sharing->kept_[*key] = parse;
                file->sharedParse_ = true;
            }
            return file;
        }
    }

    const std::vector<std::string> candidates = passwordCandidates(password);
    for (size_t i = 0; i < candidates.size(); ++i) {
        auto qpdf = std::make_shared<QPDF>();
        qpdf->setSuppressWarnings(true);
        SourceFileInput source;
        std::shared_ptr<ClosedFileInputSource>& closed = source.closed;
        try {
            source = SourceFileInput::open(path);
            qpdf->processInputSource(source.input, password.isEmpty() ? nullptr : candidates[i].c_str());
        } catch (const QPDFExc& error) {
            if (closed)
                closed->stayOpen(false);
            if (error.getErrorCode() == qpdf_e_password && i + 1 < candidates.size())
                continue;
            throw PdfOpenError(classifyQpdfFailure(error), error.what());
        } catch (const std::bad_alloc&) {
            // Not damage: the file may be sound and only too large for the memory left.
            if (closed)
                closed->stayOpen(false);
            throw;
        } catch (const std::exception& error) {
            if (closed)
                closed->stayOpen(false);
            throw PdfOpenError(classifyQpdfFailure(error), error.what());
        }
        std::shared_ptr<PdfSourceFile> file(new PdfSourceFile(std::move(qpdf), path));
        file->hold_ = std::make_shared<FileHold>();
        file->hold_->keptOpen = std::move(closed);
        file->hold_->cached = source.cached;
        file->identity_ = identity;
        QPDFObjectHandle tree;
        try {
            tree = file->qpdf_->getRoot().getKey("/Pages");
        } catch (const std::exception& error) {
            throw PdfOpenError(classifyQpdfFailure(error), error.what());  // no catalog
        }
        if (!tree.isDictionary())
            throw PdfOpenError(PdfOpenFailure::PageTree, "the document has no page tree");
        if (reading == PageReading::OnDemand && file->readOnDemand(source.input, password.isEmpty() ? nullptr : &candidates[i]))
            return file;
        try {
            // A tree too deep for qpdf is read by the repair, down to kMaxPageTreeDepth levels.
            if (pageTreeDeeperThan(tree, kMaxPageTreeDepth))
                throw std::runtime_error("the page tree is nested too deeply");
            file->qpdf_->getAllPages();
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& error) {
            bool repaired = false;
            try {
                repaired = repairPageTree(*file->qpdf_);
            } catch (const std::exception&) {}
            if (!repaired)
                throw PdfOpenError(PdfOpenFailure::PageTree, error.what());
        }
        file->pageListRead_ = true;
        file->password_ = password.toStdString();
        file->counted_ = true;
        if (key && !hasFormFields(*file->qpdf_)) {
            auto parse = std::make_shared<Parse>();
            parse->qpdf = file->qpdf_;
            parse->password = file->password_;
            parse->hold = file->hold_;
            parse->path = file->path_;
            parse->identity = file->identity_;
            sharing->kept_[*key] = std::move(parse);
            file->sharedParse_ = true;
        }
        return file;
    }
    throw PdfOpenError(PdfOpenFailure::PasswordRequired, "invalid password");
}

bool PdfSourceFile::readOnDemand(std::shared_ptr<InputSource> input, const std::string* password)
{
    const int minimum = g_pagesPerReading.load();
    long long pages = 0;
    try {
        QPDFObjectHandle count = dictionaryEntry(qpdf_->getRoot().getKey("/Pages"), "/Count");
        pages = count.isInteger() ? count.getIntValue() : 0;
    } catch (const std::exception&) {
        return false;
    }
    if (pages <= minimum)
        return false;  // small enough to be read at once
    const int pagesPerReading = static_cast<int>(std::max<long long>(minimum, std::min<long long>(pages, INT_MAX) / 16));
    const std::optional<std::string> passwordBytes = password ? std::optional<std::string>(*password) : std::nullopt;
    auto readAfresh = [input, passwordBytes]() {
        auto qpdf = std::make_shared<QPDF>();
        qpdf->setSuppressWarnings(true);
        qpdf->processInputSource(input, passwordBytes ? passwordBytes->c_str() : nullptr);
        if (qpdf->numWarnings() != 0)
            throw std::runtime_error("the file changed while it was read");
        return qpdf;
    };
    try {
        onDemand_ = OnDemandPages::index(qpdf_, readAfresh, pagesPerReading);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        onDemand_.reset();  // qpdf's own reading tells what is wrong
    }
    return static_cast<bool>(onDemand_);
}
