#include "engines/PdfSource.h"

#include "engines/BlockCachedFileSource.h"
#include "engines/OnDemandPages.h"
#include "engines/PageResourceTrimmer.h"

#include <QFile>
#include <QFileInfo>

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/ClosedFileInputSource.hh>
#include <qpdf/FileInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFSystemError.hh>
#include <qpdf/QUtil.hh>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <climits>
#include <stdexcept>
#include <vector>

namespace {

std::atomic<long long> g_nextSerial{1};
std::atomic<int> g_openFiles{0};
std::atomic<int> g_limitOverride{0};
std::atomic<long long> g_bytesInMemory{0};

// Small files are read whole into memory: parsing them then needs no seek or
// read calls, and they hold no file handle however many are open. Larger ones
// are read a block at a time, so a large file does not make the process as large.
constexpr qint64 kInMemoryFileMax = 1LL << 20;
constexpr long long kInMemoryTotalMax = 512LL << 20;
std::atomic<long long> g_inMemoryFileMax{kInMemoryFileMax};

// A document read on demand is read afresh after at least this many pages, or a
// sixteenth of its pages when that is more: each reading parses the
// cross-reference table again (a few milliseconds for thousands of pages), and the
// pages read in between cost about 4 KB each. Smaller documents are read at once.
constexpr int kPagesPerReading = 128;
std::atomic<int> g_pagesPerReading{kPagesPerReading};

// The whole file as an input source, or null when it is too large or the files
// already held in memory take up the budget.
std::shared_ptr<InputSource> readIntoMemory(const QString& path)
{
    QFile file(path);
    const qint64 size = file.size();
    if (size <= 0 || size > g_inMemoryFileMax.load())
        return nullptr;
    if (g_bytesInMemory.fetch_add(size) + size > kInMemoryTotalMax) {
        g_bytesInMemory.fetch_sub(size);
        return nullptr;
    }
    auto release = [size](InputSource* input) {
        delete input;
        g_bytesInMemory.fetch_sub(size);
    };
    try {
        auto buffer = std::make_unique<Buffer>(static_cast<size_t>(size));
        if (!file.open(QIODevice::ReadOnly) ||
            file.read(reinterpret_cast<char*>(buffer->getBuffer()), size) != size) {
            g_bytesInMemory.fetch_sub(size);
            return nullptr;  // changed or unreadable: the file source reports it
        }
        return std::shared_ptr<InputSource>(
            new BufferInputSource(QFile::encodeName(path).toStdString(), buffer.release(), true), release);
    } catch (...) {
        g_bytesInMemory.fetch_sub(size);
        throw;
    }
}

int defaultLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 200;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > 1000000)
        return 100000;
    // Leave room for everything else the process opens: outputs, temporary
    // files, pictures, Qt's own handles.
    const long soft = static_cast<long>(limit.rlim_cur);
    return static_cast<int>(std::max(16L, soft - 256));
}

// An input source for path: an ordinary open file while the budget allows it,
// otherwise one that opens the file for each read. `closed` receives the latter.
std::shared_ptr<InputSource> makeInput(const QString& path, std::shared_ptr<ClosedFileInputSource>& closed)
{
    if (auto inMemory = readIntoMemory(path))
        return inMemory;
    const QByteArray name = QFile::encodeName(path);
    if (g_openFiles.fetch_add(1) < PdfFileBudget::limit()) {
        try {
            return std::shared_ptr<InputSource>(new BlockCachedFileSource(name.toStdString()), [](InputSource* input) {
                delete input;
                g_openFiles.fetch_sub(1);
            });
        } catch (...) {
            g_openFiles.fetch_sub(1);
            throw;
        }
    }
    g_openFiles.fetch_sub(1);
    closed = std::make_shared<ClosedFileInputSource>(name.constData());
    closed->stayOpen(true);  // cheap parsing while the document is in use
    return closed;
}

bool isAscii(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The password as AES-256 (R6) files store it: prepared by SASLprep (RFC 4013),
// i.e. characters that map to nothing removed, other spaces made blanks, NFKC.
QString saslPrepared(const QString& password)
{
    QString mapped;
    for (QChar c : password) {
        const char16_t u = c.unicode();
        const bool toNothing = u == 0x00AD || u == 0x034F || u == 0x1806 || (u >= 0x180B && u <= 0x180D) ||
                               (u >= 0x200B && u <= 0x200D) || u == 0x2060 || (u >= 0xFE00 && u <= 0xFE0F) ||
                               u == 0xFEFF;
        if (toNothing)
            continue;
        const bool space = u == 0x00A0 || u == 0x1680 || (u >= 0x2000 && u <= 0x200A) || u == 0x202F ||
                           u == 0x205F || u == 0x3000;
        mapped += space ? QChar(u' ') : c;
    }
    return mapped.normalized(QString::NormalizationForm_KC);
}

// The byte strings a typed password may stand for. Encryption up to R4 takes the
// password in PDFDocEncoding (older writers used the system's code page), R5 and
// R6 take UTF-8 after normalisation; qpdf compares the bytes it is given.
std::vector<std::string> passwordCandidates(const QString& password)
{
    std::vector<std::string> candidates;
    auto add = [&](const std::string& candidate) {
        if (std::find(candidates.begin(), candidates.end(), candidate) == candidates.end())
            candidates.push_back(candidate);
    };
    const std::string utf8 = password.toStdString();
    add(utf8);
    if (isAscii(utf8))
        return candidates;
    add(saslPrepared(password).toStdString());
    std::string pdfDoc;
    if (QUtil::utf8_to_pdf_doc(utf8, pdfDoc))
        add(pdfDoc);
    const QByteArray latin1 = password.toLatin1();
    if (QString::fromLatin1(latin1) == password)
        add(latin1.toStdString());
    for (const auto& repaired : QUtil::possible_repaired_encodings(utf8))
        add(repaired);
    return candidates;
}

// Levels of a page tree that are read. qpdf reads a tree with one nested call per
// level, so a small file with a tree a hundred thousand levels deep would exhaust
// the stack; no writer makes trees more than a few levels deep.
constexpr int kMaxPageTreeDepth = 1024;

// True when some node of the tree lies more than `limit` levels below the root
// (walked without recursion; each node once).
bool pageTreeDeeperThan(QPDFObjectHandle root, int limit)
{
    std::set<QPDFObjGen> seen;
    std::vector<std::pair<QPDFObjectHandle, int>> pending{{root, 0}};
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node.isDictionary() || (node.isIndirect() && !seen.insert(node.getObjGen()).second))
            continue;
        if (depth > limit)
            return true;
        auto kids = node.getKey("/Kids");
        if (node.getKey("/Type").isNameAndEquals("/Page") || !kids.isArray())
            continue;
        for (int i = 0; i < kids.getArrayNItems(); ++i)
            pending.emplace_back(kids.getArrayItem(i), depth + 1);
    }
    return false;
}

struct InheritedAttributes {
    QPDFObjectHandle mediaBox, cropBox, resources, rotate;
};

// Reads a page tree that qpdf refuses (a node that is its own ancestor, a node
// under two parents) the way viewers do: each node once, in order, each page
// taking what it inherits.
void collectPages(QPDFObjectHandle node, InheritedAttributes inherited, std::set<QPDFObjGen>& seen,
                  std::vector<QPDFObjectHandle>& pages, int depth)
{
    if (!node.isDictionary() || !node.isIndirect() || depth > kMaxPageTreeDepth || !seen.insert(node.getObjGen()).second)
        return;
    auto kids = node.getKey("/Kids");
    const std::pair<const char*, QPDFObjectHandle*> keys[] = {{"/MediaBox", &inherited.mediaBox},
                                                              {"/CropBox", &inherited.cropBox},
                                                              {"/Resources", &inherited.resources},
                                                              {"/Rotate", &inherited.rotate}};
    if (node.getKey("/Type").isNameAndEquals("/Page") || !kids.isArray()) {
        for (auto [key, value] : keys)
            if (!node.hasKey(key) && value->isInitialized())
                node.replaceKey(key, *value);
        pages.push_back(node);
        return;
    }
    for (auto [key, value] : keys)
        if (node.hasKey(key))
            *value = node.getKey(key);
    for (int i = 0; i < kids.getArrayNItems(); ++i)
        collectPages(kids.getArrayItem(i), inherited, seen, pages, depth + 1);
}

// Replaces the page tree by one flat node holding the pages found; false when
// none is found.
bool repairPageTree(QPDF& qpdf)
{
    std::set<QPDFObjGen> seen;
    std::vector<QPDFObjectHandle> pages;
    collectPages(qpdf.getRoot().getKey("/Pages"), {}, seen, pages, 0);
    if (pages.empty())
        return false;
    auto tree = qpdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Pages >>"));
    auto kids = QPDFObjectHandle::newArray();
    for (auto& page : pages) {
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/Parent", tree);
        kids.appendItem(page);
    }
    tree.replaceKey("/Kids", kids);
    tree.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(pages.size())));
    qpdf.getRoot().replaceKey("/Pages", tree);
    qpdf.updateAllPagesCache();
    return !qpdf.getAllPages().empty();
}

}  // namespace

namespace PdfFileBudget {
int openFiles() { return g_openFiles.load(); }
int limit()
{
    const int override = g_limitOverride.load();
    if (override > 0)
        return override;
    return defaultLimit();  // the soft limit may change while the program runs
}
void setLimit(int files) { g_limitOverride.store(std::max(0, files)); }
void setInMemoryFileMax(long long bytes) { g_inMemoryFileMax.store(bytes < 0 ? kInMemoryFileMax : bytes); }
long long bytesInMemory() { return g_bytesInMemory.load(); }
}  // namespace PdfFileBudget

PdfOpenFailure classifyQpdfFailure(const std::exception& error)
{
    if (auto qpdfError = dynamic_cast<const QPDFExc*>(&error)) {
        switch (qpdfError->getErrorCode()) {
        case qpdf_e_system:
            return PdfOpenFailure::FileNotFound;
        case qpdf_e_password:
            return PdfOpenFailure::PasswordRequired;
        case qpdf_e_unsupported:
            return PdfOpenFailure::UnsupportedSecurity;
        case qpdf_e_damaged_pdf:
        case qpdf_e_object:
        case qpdf_e_linearization:
            return PdfOpenFailure::NotPdf;
        case qpdf_e_pages:
            return PdfOpenFailure::PageTree;
        default:
            return PdfOpenFailure::Unknown;
        }
    }
    if (dynamic_cast<const QPDFSystemError*>(&error))
        return PdfOpenFailure::FileNotFound;
    return PdfOpenFailure::Unknown;
}

PdfSourceFile::PdfSourceFile(std::shared_ptr<QPDF> qpdf, QString path)
    : qpdf_(std::move(qpdf)), path_(std::move(path)), serial_(g_nextSerial.fetch_add(1))
{
}

PdfSourceFile::~PdfSourceFile()
{
    // Helpers first: they refer to the document.
    trimmer_.reset();
    forms_.reset();
    destinationNames_.reset();
    if (keptOpen_)
        keptOpen_->stayOpen(false);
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
    used_ = true;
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
    used_ = true;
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
    forms_.reset();
    destinationNames_.reset();
    destinationNamesRead_ = false;
    preparedPages_.clear();  // the link marks were on objects of the old reading
    if (trimmer_)
        trimmer_ = std::make_unique<PageResourceTrimmer>(*qpdf_, &onDemand_->sharedResources());
}

int PdfSourceFile::readings() const { return onDemand_ ? onDemand_->readings() : 1; }

void PdfSourceFile::setPagesPerReading(int pages) { g_pagesPerReading.store(pages > 0 ? pages : kPagesPerReading); }
int PdfSourceFile::pagesPerReading() { return g_pagesPerReading.load(); }

void PdfSourceFile::setCopyUsedResourcesOnly(bool on)
{
    used_ = true;
    if (!on)
        trimmer_.reset();
    else if (!trimmer_)
        trimmer_ = std::make_unique<PageResourceTrimmer>(*qpdf_, onDemand_ ? &onDemand_->sharedResources() : nullptr);
}

QPDFAcroFormDocumentHelper& PdfSourceFile::forms()
{
    used_ = true;
    if (!forms_)
        forms_ = std::make_unique<QPDFAcroFormDocumentHelper>(*qpdf_);
    return *forms_;
}

QPDFObjectHandle PdfSourceFile::namedDestination(QPDFObjectHandle name)
{
    used_ = true;
    QPDFObjectHandle result = QPDFObjectHandle::newNull();
    try {
        if (name.isName()) {
            auto dests = qpdf_->getRoot().getKey("/Dests");
            if (dests.isDictionary())
                result = dests.getKey(name.getName());
        } else if (name.isString()) {
            if (!destinationNamesRead_) {
                destinationNamesRead_ = true;
                auto tree = qpdf_->getRoot().getKey("/Names").getKey("/Dests");
                if (tree.isDictionary())
                    destinationNames_ = std::make_unique<QPDFNameTreeObjectHelper>(tree, *qpdf_, false);
            }
            QPDFObjectHandle found;
            if (destinationNames_ && destinationNames_->findObject(name.getUTF8Value(), found))
                result = found;
        }
    } catch (const std::exception&) {
        // A broken name tree: the name stands for nothing.
    }
    return result;
}

std::shared_ptr<PdfSourceFile> PdfSourceFile::createEmpty()
{
    auto qpdf = std::make_shared<QPDF>();
    qpdf->setSuppressWarnings(true);
    qpdf->emptyPDF();
    return std::shared_ptr<PdfSourceFile>(new PdfSourceFile(std::move(qpdf), QString()));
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
    if (auto released = takeReleased(path, password))
        return released;
    // Taken before the file is read: a change while it is read then shows as a
    // different identity, and the document is not handed on.
    const std::optional<FileIdentity> identity = FileIdentity::of(path);

    const std::vector<std::string> candidates = passwordCandidates(password);
    for (size_t i = 0; i < candidates.size(); ++i) {
        auto qpdf = std::make_shared<QPDF>();
        qpdf->setSuppressWarnings(true);
        std::shared_ptr<ClosedFileInputSource> closed;
        std::shared_ptr<InputSource> memoryInput;
        std::shared_ptr<InputSource> input;
        try {
            input = makeInput(path, closed);
            if (dynamic_cast<BufferInputSource*>(input.get()))
                memoryInput = input;
            qpdf->processInputSource(input, password.isEmpty() ? nullptr : candidates[i].c_str());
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
        file->keptOpen_ = std::move(closed);
        file->memoryInput_ = std::move(memoryInput);
        file->identity_ = identity;
        file->fileBytes_ = identity ? identity->size : 0;
        file->password_ = password;
        QPDFObjectHandle tree;
        try {
            tree = file->qpdf_->getRoot().getKey("/Pages");
        } catch (const std::exception& error) {
            throw PdfOpenError(classifyQpdfFailure(error), error.what());  // no catalog
        }
        if (!tree.isDictionary())
            throw PdfOpenError(PdfOpenFailure::PageTree, "the document has no page tree");
        if (reading == PageReading::OnDemand && file->readOnDemand(input, password.isEmpty() ? nullptr : &candidates[i]))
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
            } catch (const std::exception&) {
            }
            if (!repaired)
                throw PdfOpenError(PdfOpenFailure::PageTree, error.what());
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
        QPDFObjectHandle count = qpdf_->getRoot().getKey("/Pages").getKey("/Count");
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
