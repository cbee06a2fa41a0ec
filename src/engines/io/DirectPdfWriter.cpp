#include "engines/io/DirectPdfWriter.h"

#include "engines/io/ObjectKey.h"

#include "engines/io/StoredStreamRanges.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace {

// qpdf parses direct objects no deeper than 500 levels.
constexpr int kMaxDirectDepth = 512;
// Stored data up to this size is read with its surroundings in one read and
// written from the gathering buffer; larger data is copied file to file.
constexpr qpdf_offset_t kReadInOnePiece = 64 << 10;

[[noreturn]] void throwSystemError(int error)
{
    throw std::system_error(error, std::generic_category());
}

// The output file: small pieces gathered into large writes, stored data copied
// in from a source file. Written at explicit offsets; the file's own position is
// not used.
class OutputFile {
public:
    explicit OutputFile(int fd)
        : fd_(fd)
    {
        pending_.reserve(kChunk);
    }

    qpdf_offset_t position() const { return written_ + qpdf_offset_t(pending_.size()); }

    void append(const char* data, size_t length)
    {
        if (pending_.size() + length > kChunk)
            flush();
        if (length >= kChunk) {
            writeAll(data, length);
            return;
        }
        pending_.append(data, length);
    }
    void append(const std::string& text) { append(text.data(), text.size()); }

    void flush()
    {
        if (pending_.empty())
            return;
        writeAll(pending_.data(), pending_.size());
        pending_.clear();
    }

    // Copies `length` bytes of `source` from `offset`; false when the source ends
    // before them (it was cut while being read). Read and written in large pieces:
    // measured faster than copy_file_range, which writes page by page, and than
    // writing from a mapping of the source.
    bool copyFrom(int source, qpdf_offset_t offset, qpdf_offset_t length)
    {
        flush();
        if (!copyBuffer_)
            copyBuffer_.reset(new char[kCopyPiece]);  // not zeroed, as make_unique would: it is read into
        while (length > 0) {
            const size_t piece = size_t(std::min<qpdf_offset_t>(length, qpdf_offset_t(kCopyPiece)));
            const ssize_t got = ::pread(source, copyBuffer_.get(), piece, offset);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            writeAll(copyBuffer_.get(), size_t(got));
            offset += got;
            length -= got;
        }
        return true;
    }

private:
    static constexpr size_t kChunk = 64 << 10;

    static constexpr size_t kCopyPiece = 1 << 20;

    void writeAll(const char* data, size_t size)
    {
        while (size > 0) {
            const ssize_t done = ::pwrite(fd_, data, size, written_);
            if (done < 0) {
                if (errno == EINTR)
                    continue;
                throwSystemError(errno);
            }
            if (done == 0)
                throwSystemError(EIO);
            data += done;
            size -= size_t(done);
            written_ += done;
        }
    }

    int fd_;
    qpdf_offset_t written_ = 0;
    std::string pending_;
    std::unique_ptr<char[]> copyBuffer_;
};

// The source files stored data is copied from, one open at a time: streams come
// mostly several of one source in a row.
class SourceFiles {
public:
    ~SourceFiles() { close(); }
    SourceFiles() = default;
    SourceFiles(const SourceFiles&) = delete;
    SourceFiles& operator=(const SourceFiles&) = delete;

    // -1 when it cannot be opened.
    int open(const std::shared_ptr<const QString>& path)
    {
        if (path == path_ && fd_ >= 0)
            return fd_;
        close();
        path_ = path;
        fd_ = ::open(QFile::encodeName(*path).constData(), O_RDONLY | O_CLOEXEC);
        return fd_;
    }

private:
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    std::shared_ptr<const QString> path_;
    int fd_ = -1;
};

bool readAt(int fd, qpdf_offset_t offset, char* destination, size_t length)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t got = ::pread(fd, destination + done, length - done, offset + qpdf_offset_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += size_t(got);
    }
    return true;
}

bool isPdfSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// What qpdf checked when it parsed the stream: the data follows "stream" and one
// end of line, and after /Length bytes of it comes "endstream". `before` ends where
// the data begins; `after` begins where it ends.
bool rangeLooksAsParsed(std::string_view before, std::string_view after)
{
    const auto endsWith = [&](std::string_view end) {
        return before.size() >= end.size() && before.substr(before.size() - end.size()) == end;
    };
    if (!endsWith("stream\r\n") && !endsWith("stream\n"))
        return false;
    size_t at = 0;
    while (at < after.size() && isPdfSpace(after[at]))
        ++at;
    if (after.substr(at, 9) != "endstream")
        return false;
    at += 9;
    return at == after.size() || isPdfSpace(after[at]) || std::strchr("()<>[]{}/%", after[at]) != nullptr;
}

class StringPipeline final : public Pipeline {
public:
    explicit StringPipeline(std::string& out)
        : Pipeline("direct write", nullptr)
        , out_(out)
    {}
    void write(unsigned char const* data, size_t length) override { out_.append(reinterpret_cast<const char*>(data), length); }
    void finish() override {}

private:
    std::string& out_;
};

// A name as qpdf writes it: # and two hex digits for what cannot stand in a name.
void appendName(std::string& out, const std::string& name)
{
    static const char* const hex = "0123456789abcdef";
    if (name.empty())
        return;
    out += name[0];
    for (size_t i = 1; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '\0') {
            out += '#';  // qpdf's tokenizer keeps an invalid # as a null
        } else if (std::strchr("#()<>[]{}/%", c) != nullptr || c < 33 || c > 126) {
            const auto byte = static_cast<unsigned char>(c);
            out += '#';
            out += hex[byte >> 4];
            out += hex[byte & 15];
        } else {
            out += c;
        }
    }
}

// Thrown inside the writer for what only qpdf's writer handles.
struct NotForThisWriter {};

class DirectWriter {
public:
    DirectWriter(QPDF& doc, const DirectWriteRequest& request)
        : doc_(doc)
        , request_(request)
    {}

    // False when the document is not for this writer; what was written then is to
    // be thrown away.
    bool write(int fd);

private:
    void unparse(std::string& out, QPDFObjectHandle object, int depth);
    void unparseStreamDictionary(std::string& out, QPDFObjectHandle dictionary, bool filtered);
    void writeStream(OutputFile& file, std::string& text, QPDFObjectHandle stream);
    bool writeStoredData(OutputFile& file, std::string& text, QPDFObjectHandle stream, const StoredStreamRange& range);
    std::string trailer();

    QPDF& doc_;
    const DirectWriteRequest& request_;
    // Numbered from 1 when first referred to, and written in that order: breadth
    // first from the trailer.
    std::vector<QPDFObjectHandle> objects_;
    std::unordered_map<unsigned long long, int> numbers_;
    SourceFiles sources_;
};

void DirectWriter::unparse(std::string& out, QPDFObjectHandle object, int depth)
{
    if (depth > kMaxDirectDepth)
        throw NotForThisWriter();
    // At depth 0 the object itself, below it references.
    if (depth > 0 && object.isIndirect()) {
        const auto found = numbers_.find(objectKey(object.getObjGen()));
        if (found != numbers_.end()) {
            out += std::to_string(found->second);
            out += " 0 R";
            return;
        }
        const qpdf_object_type_e type = object.getTypeCode();  // reads it
        if (type == ::ot_null) {
            out += "null";  // a reference to nothing
            return;
        }
        if (object.getOwningQPDF() != &doc_ || type == ::ot_reserved || type == ::ot_operator || type == ::ot_inlineimage
            || type == ::ot_uninitialized)
            throw NotForThisWriter();
        const int number = int(objects_.size()) + 1;
        numbers_.emplace(objectKey(object.getObjGen()), number);
        objects_.push_back(object);
        out += std::to_string(number);
        out += " 0 R";
        return;
    }
    switch (object.getTypeCode()) {
    case ::ot_array: {
        out += '[';
        bool first = true;
        for (auto& item : object.getArrayAsVector()) {
            if (!first)
                out += ' ';
            first = false;
            unparse(out, item, depth + 1);
        }
        out += ']';
        return;
    }
    case ::ot_dictionary: {
        out += "<<";
        for (auto& [name, value] : object.getDictAsMap()) {
            if (value.isNull())
                continue;  // a key with a null value is no key
            out += ' ';
            appendName(out, name);
            out += ' ';
            unparse(out, value, depth + 1);
        }
        out += " >>";
        return;
    }
    case ::ot_name: appendName(out, object.getName()); return;
    case ::ot_integer: out += std::to_string(object.getIntValue()); return;
    case ::ot_null: out += "null"; return;
    case ::ot_boolean: out += object.getBoolValue() ? "true" : "false"; return;
    case ::ot_string:
    case ::ot_real: out += object.unparseResolved(); return;  // as they were read (the value, for an object of its own)
    default: throw NotForThisWriter();                        // a direct stream, an operator: nothing a document holds
    }
}

void DirectWriter::unparseStreamDictionary(std::string& out, QPDFObjectHandle dictionary, bool filtered)
{
    out += "<<";
    for (auto& [name, value] : dictionary.getDictAsMap()) {
        if (name == "/Length" || value.isNull())
            continue;
        if (filtered && (name == "/Filter" || name == "/DecodeParms"))
            continue;
        if (name == "/DecodeParms" && value.isArray() && value.getArrayNItems() == 0)
            continue;
        out += ' ';
        appendName(out, name);
        out += ' ';
        unparse(out, value, 1);
    }
}

bool DirectWriter::writeStoredData(OutputFile& file, std::string& text, QPDFObjectHandle stream, const StoredStreamRange& range)
{
    const int source = sources_.open(range.path);
    if (source < 0 || range.offset < 8 || range.length < 0)
        return false;
    // "stream" and its end of line before the data, "endstream" after it.
    constexpr qpdf_offset_t before = 8;
    constexpr qpdf_offset_t after = 64;
    const bool small = range.length <= kReadInOnePiece;
    std::string read;
    if (small) {
        // The data with what surrounds it, at once.
        read.resize(size_t(before + range.length + after));
        const ssize_t got = ::pread(source, read.data(), read.size(), range.offset - before);
        if (got < before + range.length + 9)
            return false;
        read.resize(size_t(got));
        const std::string_view all(read);
        if (!rangeLooksAsParsed(all.substr(0, before), all.substr(size_t(before + range.length))))
            return false;
    } else {
        read.resize(size_t(before + after));
        if (!readAt(source, range.offset - before, read.data(), size_t(before)))
            return false;
        const ssize_t got = ::pread(source, read.data() + before, size_t(after), range.offset + range.length);
        if (got < 9)
            return false;
        const std::string_view all(read.data(), size_t(before + got));
        if (!rangeLooksAsParsed(all.substr(0, before), all.substr(size_t(before))))
            return false;
    }
    unparseStreamDictionary(text, stream.getDict(), false);
    text += " /Length ";
    text += std::to_string(range.length);
    text += " >>\nstream\n";
    file.append(text);
    if (small) {
        file.append(read.data() + before, size_t(range.length));
    } else if (!file.copyFrom(source, range.offset, range.length)) {
        throw std::runtime_error("the data of a source could not be read: " + range.path->toStdString()
                                 + " ended before the data of a stream");
    }
    return true;
}

void DirectWriter::writeStream(OutputFile& file, std::string& text, QPDFObjectHandle stream)
{
    QPDFObjectHandle dictionary = stream.getDict();
    const bool metadata = dictionary.isDictionaryOfType("/Metadata");
    QPDFObjectHandle filterKey = dictionary.getKey("/Filter");
    const bool hasFilter = filterKey.isName() || (filterKey.isArray() && filterKey.getArrayNItems() > 0);
    if (request_.ranges && !metadata && hasFilter) {
        // Stored data that qpdf's writer too would pass on as it is.
        if (const StoredStreamRange* range = request_.ranges->find(stream.getObjGen())) {
            const size_t textSize = text.size();
            if (writeStoredData(file, text, stream, *range)) {
                file.append("\nendstream\nendobj\n", 18);
                return;
            }
            text.resize(textSize);
        }
    }

    // qpdf's writer's rules: data stored uncompressed (or changed) is compressed,
    // data compressed with Flate alone is kept, metadata is written uncompressed; data
    // that cannot be filtered is written again as stored.
    const bool filterOnWrite = stream.getFilterOnWrite();
    bool filter = filterOnWrite;
    if (filterOnWrite && !stream.isDataModified() && filterKey.isName()
        && (filterKey.getName() == "/FlateDecode" || filterKey.getName() == "/Fl"))
        filter = false;
    bool compress = false;
    bool uncompress = false;
    if (filterOnWrite && metadata) {
        filter = true;
        uncompress = true;
    } else if (filter) {
        compress = true;
    }
    std::string data;
    bool filtered = false;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        data.clear();
        StringPipeline sink(data);
        filtered = stream.pipeStreamData(&sink, (filter && compress) ? qpdf_ef_compress : 0,
                                         filter ? (uncompress ? qpdf_dl_all : qpdf_dl_none) : qpdf_dl_none, false, attempt == 1);
        if (filter && !filtered) {
            filter = false;
            stream.setFilterOnWrite(false);
        } else {
            break;
        }
    }
    if (!filtered)
        compress = false;
    unparseStreamDictionary(text, dictionary, filtered);
    if (compress)
        text += " /Filter /FlateDecode";
    text += " /Length ";
    text += std::to_string(data.size());
    text += " >>\nstream\n";
    file.append(text);
    file.append(data);
    file.append("\nendstream\nendobj\n", 18);
}

std::string DirectWriter::trailer()
{
    QPDFObjectHandle trailer = doc_.getTrailer();
    std::string out = "<<";
    std::string seed = std::to_string(QDateTime::currentMSecsSinceEpoch()) + request_.name + " QPDF ";
    for (auto& [name, value] : trailer.getDictAsMap()) {
        if (name == "/Size" || name == "/ID" || name == "/Prev" || name == "/XRefStm" || name == "/Encrypt" || value.isNull())
            continue;
        out += ' ';
        appendName(out, name);
        out += ' ';
        unparse(out, value, 1);
    }
    QPDFObjectHandle info = trailer.getKey("/Info");
    if (info.isDictionary())
        for (auto& [name, value] : info.getDictAsMap())
            if (value.isString()) {
                seed += ' ';
                seed.append(value.getStringValue());
            }
    const QByteArray second = QCryptographicHash::hash(QByteArray::fromStdString(seed), QCryptographicHash::Md5).toHex();
    QByteArray first = second;
    // A document that had an /ID keeps its first part.
    QPDFObjectHandle id = trailer.getKey("/ID");
    if (id.isArray() && id.getArrayNItems() == 2 && id.getArrayItem(0).isString())
        first = QByteArray::fromStdString(id.getArrayItem(0).getStringValue()).toHex();
    out += " /ID [<" + first.toStdString() + "><" + second.toStdString() + ">]";
    return out;
}

bool DirectWriter::write(int fd)
{
    if (doc_.getExtensionLevel() > 0)
        return false;
    std::string versionText;
    int extension = 0;
    request_.version.getVersion(versionText, extension);
    QPDFObjectHandle root = doc_.getRoot();
    if (extension > 0 || !root.isDictionary() || root.hasKey("/Extensions"))
        return false;

    try {
        // Numbers the trailer's objects first; the trailer is written last.
        const std::string trailerText = trailer();
        OutputFile file(fd);
        file.append("%PDF-" + versionText + "\n%\xbf\xf7\xa2\xfe\n");
        std::vector<qpdf_offset_t> offsets;
        std::string text;
        for (size_t i = 0; i < objects_.size(); ++i) {
            QPDFObjectHandle object = objects_[i];  // objects_ grows while written
            offsets.push_back(file.position());
            text.clear();
            text += std::to_string(i + 1);
            text += " 0 obj\n";
            if (object.isStream()) {
                if (object.getDict().getKey("/Filter").isOrHasName("/Crypt"))
                    throw NotForThisWriter();
                writeStream(file, text, object);
                continue;
            }
            unparse(text, object, 0);
            text += "\nendobj\n";
            file.append(text);
        }
        const qpdf_offset_t xref = file.position();
        text = "xref\n0 " + std::to_string(objects_.size() + 1) + "\n0000000000 65535 f \n";
        char entry[32];
        for (qpdf_offset_t offset : offsets) {
            std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(offset));
            text += entry;
            if (text.size() >= (32 << 10)) {
                file.append(text);
                text.clear();
            }
        }
        text += "trailer " + trailerText + " /Size " + std::to_string(objects_.size() + 1) + " >>\nstartxref\n";
        text += std::to_string(xref);
        text += "\n%%EOF\n";
        file.append(text);
        file.flush();
    } catch (const NotForThisWriter&) {
        return false;
    }
    return true;
}

}  // namespace

bool writeDocumentDirectly(QPDF& doc, const DirectWriteRequest& request, int fd)
{
    DirectWriter writer(doc, request);
    if (writer.write(fd))
        return true;
    if (::ftruncate(fd, 0) != 0)
        throwSystemError(errno);
    return false;
}
