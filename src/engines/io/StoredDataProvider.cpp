/*
 * Hands the stored bytes of streams from one source file to a qpdf pipeline. add() records where
 * each stream's data lies, and must come before provideStreamData() is asked for that stream,
 * which looks the range up and copies it piece by piece without changing it.
 */
#include "engines/io/StoredDataProvider.h"

#include "engines/io/ObjectKey.h"

#include <QFile>

#include <qpdf/Pipeline.hh>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

constexpr size_t kPiece = 1024 * 1024;

}  // namespace

StoredDataProvider::StoredDataProvider(std::shared_ptr<const QString> path)
    : path_(std::move(path))
{}

StoredDataProvider::~StoredDataProvider() = default;

void StoredDataProvider::add(QPDFObjGen stream, qpdf_offset_t offset, qpdf_offset_t length)
{
    // Adding the same stream again replaces its range.
    ranges_[objectKey(stream)] = Range{offset, length};
}

void StoredDataProvider::provideStreamData(QPDFObjGen const& og, Pipeline* pipeline)
{
    const auto found = ranges_.find(objectKey(og));
    if (found == ranges_.end())
        throw std::logic_error("no stored data for stream " + og.unparse(' '));
    const std::string name = QFile::encodeName(*path_).toStdString();
    // Opened for each stream: a merge of many files keeps a provider per source, and
    // a descriptor held by each would run out of the process's allowance.
    const int descriptor = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        throw std::runtime_error("the data of a source could not be read: " + name + ": " + std::strerror(errno));
    // Closes the descriptor on every way out, also when the pipeline throws.
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{descriptor};
    const Range range = found->second;
    std::unique_ptr<char[]> buffer(new char[range.length < qpdf_offset_t(kPiece) ? size_t(range.length) + 1 : kPiece]);
    qpdf_offset_t done = 0;
    while (done < range.length) {
        // A range of 2.5 MiB is read as 1 MiB, 1 MiB and 0.5 MiB. A read may return less than
        // asked; the next then starts where it stopped.
        const size_t want = range.length - done < qpdf_offset_t(kPiece) ? size_t(range.length - done) : kPiece;
        const ssize_t got = ::pread(descriptor, buffer.get(), want, range.offset + done);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the file ended inside the range, so it is now shorter than the range recorded
        // for it.
        if (got <= 0)
            throw std::runtime_error(
                "the data of a source could not be read: " + name
                + (got < 0 ? std::string(": ") + std::strerror(errno) : " ended before the data of a stream"));
        pipeline->write(reinterpret_cast<unsigned char*>(buffer.get()), size_t(got));
        done += got;
    }
    pipeline->finish();
}
