// The hand-over of documents that were only opened and counted (see
// PdfSourceFile::release): a file being listed is parsed once, not again by the job.

#include "engines/PdfSource.h"

#include <QFile>
#include <QFileInfo>

#include <qpdf/InputSource.hh>

#include <sys/stat.h>

#include <cstdio>

#include <deque>
#include <mutex>

namespace {

constexpr int kMaxDocuments = 1000;
constexpr long long kMaxFileBytes = 64LL << 20;

struct Released {
    QString path;  // absolute
    std::shared_ptr<PdfSourceFile> document;
};

struct ReleasedDocuments {
    std::mutex mutex;
    std::deque<Released> documents;  // oldest first
    long long bytes = 0;
};

// Never destroyed: qpdf's own statics may be gone when the program's are destroyed,
// and a document must not be taken apart after them.
ReleasedDocuments& kept()
{
    static auto* const documents = new ReleasedDocuments;
    return *documents;
}

QString absolute(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

}  // namespace

std::optional<FileIdentity> FileIdentity::of(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    FileIdentity identity;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    identity.size = status.st_size;
    identity.modifiedSeconds = status.st_mtim.tv_sec;
    identity.modifiedNanoseconds = status.st_mtim.tv_nsec;
    identity.changedSeconds = status.st_ctim.tv_sec;
    identity.changedNanoseconds = status.st_ctim.tv_nsec;
    return identity;
}

void PdfSourceFile::release(std::shared_ptr<PdfSourceFile> document)
{
    if (!document || document.use_count() != 1 || !document->reusable() || document->fileBytes_ > kMaxFileBytes)
        return;
    const QString path = absolute(document->path_);
    ReleasedDocuments& k = kept();
    std::lock_guard<std::mutex> lock(k.mutex);
    for (auto it = k.documents.begin(); it != k.documents.end(); ++it) {
        if (it->path == path) {  // an older one of the same file
            k.bytes -= it->document->fileBytes_;
            k.documents.erase(it);
            break;
        }
    }
    k.bytes += document->fileBytes_;
    k.documents.push_back({path, std::move(document)});
    while (int(k.documents.size()) > kMaxDocuments || k.bytes > kMaxFileBytes) {
        k.bytes -= k.documents.front().document->fileBytes_;
        k.documents.pop_front();
    }
}

std::shared_ptr<PdfSourceFile> PdfSourceFile::takeReleased(const QString& path, const QString& password)
{
    const QString key = absolute(path);
    std::shared_ptr<PdfSourceFile> taken;
    {
        ReleasedDocuments& k = kept();
        std::lock_guard<std::mutex> lock(k.mutex);
        for (auto it = k.documents.begin(); it != k.documents.end(); ++it) {
            if (it->path == key) {
                taken = std::move(it->document);
                k.bytes -= taken->fileBytes_;
                k.documents.erase(it);
                break;
            }
        }
    }
    // Only the very file it was read from, unchanged, opened with the same password.
    if (!taken || taken->password_ != password || FileIdentity::of(path) != taken->identity_ ||
        !taken->holdsTheBytesOf(path))
        return nullptr;
    return taken;
}

bool PdfSourceFile::holdsTheBytesOf(const QString& path) const
{
    // Where the kernel keeps file times only to its clock tick, a file rewritten with
    // the same size within one tick keeps its identity. Its bytes tell; reading them
    // costs a small part of parsing them.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray now = file.read(fileBytes_ + 1);
    if (now.size() != fileBytes_)
        return false;
    QByteArray kept(now.size(), Qt::Uninitialized);
    const qpdf_offset_t position = memoryInput_->tell();
    memoryInput_->seek(0, SEEK_SET);
    const size_t read = memoryInput_->read(kept.data(), size_t(kept.size()));
    memoryInput_->seek(position, SEEK_SET);
    return read == size_t(kept.size()) && kept == now;
}

void PdfSourceFile::forgetReleased()
{
    std::deque<Released> forgotten;
    ReleasedDocuments& k = kept();
    std::lock_guard<std::mutex> lock(k.mutex);
    forgotten.swap(k.documents);
    k.bytes = 0;
}

int PdfSourceFile::releasedCount()
{
    ReleasedDocuments& k = kept();
    std::lock_guard<std::mutex> lock(k.mutex);
    return int(k.documents.size());
}
