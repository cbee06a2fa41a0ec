// The writer for unlocked outputs built here: it must write what qpdf's writer
// writes, and carry the stored data of copied streams over byte for byte, also
// where the source's stream is not what its dictionary says.

#include "EngineTestSupport.h"
#include "engines/io/DirectPdfWriter.h"
#include "engines/io/StoredStreamRanges.h"
#include "engines/pdf/DocumentOutput.h"
#include "engines/pdf/PdfSourceFile.h"
#include "support/PdfFixtures.h"

#include <QFile>

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDFWriter.hh>

#include <random>

namespace {

// Deflates data into memory. finish() has to come before the buffer is taken, as it flushes the
// last compressed bytes and completes the buffer. buffer is declared first because flate writes
// into it and so must be destroyed before it.
std::string flateCompressed(const std::string& data)
{
    Pl_Buffer buffer("compressed");
    Pl_Flate flate("flate", &buffer, Pl_Flate::a_deflate);
    flate.write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    flate.finish();
    auto bytes = buffer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(bytes->getBuffer()), bytes->getSize());
}

// The same size and seed give the same bytes in each run. Random bytes hardly compress, so they
// keep about the size asked for after flateCompressed, and an image case meant to be large stays
// large.
std::string randomBytes(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xff);
    return bytes;
}

// Serves the hand-written source and the copies alike, as long as the image keeps its name /Im.
// index counts from 0, and at() throws when there is no such page.
QPDFObjectHandle imageOfPage(QPDF& pdf, size_t index)
{
    QPDFObjectHandle page = pdf.getAllPages().at(index);
    return page.getKey("/Resources").getKey("/XObject").getKey("/Im");
}

// The data as stored, without undoing /Filter: two streams are equal here only if their compressed
// bytes are, not merely what they decode to.
std::string rawData(QPDFObjectHandle stream)
{
    auto data = stream.getRawStreamData();
    return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

// A one-page document whose catalog lists streams of every kind the writer treats
// apart, under /Streams.
std::unique_ptr<QPDF> documentWithStreams()
{
    auto doc = std::make_unique<QPDF>();
    doc->emptyPDF();
    auto page = doc->makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 200 200] >>"));
    QPDFPageDocumentHelper(*doc).addPage(QPDFPageObjectHelper(page), false);
    auto streams = QPDFObjectHandle::newArray();
    // Sets the parsed entries one by one in the dictionary newStream made, which keeps its
    // /Length. The returned handle refers to the stream already in the array, so setFilterOnWrite
    // on the last one takes effect there.
    auto add = [&](const std::string& data, const std::string& dictionary) {
        auto stream = doc->newStream(data);
        for (auto& [key, value] : QPDFObjectHandle::parse(dictionary).getDictAsMap())
            stream.getDict().replaceKey(key, value);
        streams.appendItem(stream);
        return stream;
    };
    const std::string text = "BT /F1 12 Tf 10 10 Td (plain text, stored as it is) Tj ET";
    const std::string xml = "<?xpacket begin=''?><x:xmpmeta xmlns:x='adobe:ns:meta/'/><?xpacket end='r'?>";
    add(text, "<< >>");                                                                     // compressed when written
    add(flateCompressed(text), "<< /Filter /FlateDecode >>");                               // kept as it is
    add(randomBytes(3000, 1), "<< /Filter /DCTDecode /Width 8 /Height 8 >>");               // an image, never decoded
    add(flateCompressed(xml), "<< /Type /Metadata /Subtype /XML /Filter /FlateDecode >>");  // written uncompressed
    add("48656c6c6f>", "<< /Filter /ASCIIHexDecode >>");
    add(flateCompressed(text), "<< /Filter /FlateDecode /DecodeParms [] >>");  // the empty parameters go
    add("not a flate stream", "<< /Filter /FlateDecode >>");                   // undecodable: as stored
    add(text, "<< >>").setFilterOnWrite(false);                                // left uncompressed
    doc->getRoot().replaceKey("/Streams", streams);
    // Objects that are a single string, number, name or boolean (a page's /ID, a /Length).
    auto scalars = QPDFObjectHandle::newArray();
    // Each value becomes an object of its own, so the array holds references and the writer has to
    // write objects that are neither dictionary nor stream.
    for (const char* value : {"(a string)", "<edc2fe14>", "1.25", "-7", "/AName", "true"})
        scalars.appendItem(doc->makeIndirectObject(QPDFObjectHandle::parse(value)));
    doc->getRoot().replaceKey("/Scalars", scalars);
    // /Info hangs on the trailer, so a writer that followed only the catalog would lose it.
    doc->getTrailer().replaceKey("/Info", doc->makeIndirectObject(QPDFObjectHandle::parse("<< /Title (Streams) >>")));
    return doc;
}

class DirectPdfWriterTest : public EngineTest {};

TEST_F(DirectPdfWriterTest, WritesEveryKindOfStreamAsQpdfsWriterDoes)
{
    {
        auto doc = documentWithStreams();
        const QByteArray name = QFile::encodeName(path("qpdf.pdf"));  // the writer keeps the pointer
        QPDFWriter writer(*doc, name.constData());
        writer.setDecodeLevel(qpdf_dl_none);  // as every output is written
        writer.write();
    }
    {
        // Built anew, so nothing qpdf's writer did to its document can show in this output.
        auto doc = documentWithStreams();
        QFile file(path("direct.pdf"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        DirectWriteRequest request;
        request.version = PDFVersion(1, 6);
        // The writer gets the bare descriptor, beneath QFile's own buffer. The file closes at the
        // end of this block, before the check opens it by name.
        ASSERT_TRUE(writeDocumentDirectly(*doc, request, file.handle()));
    }
    // Sound, but for the data that cannot be decoded (the made-up image, the broken
    // Flate stream), as qpdf's own output.
    const QpdfCheckResult check = runQpdfCheck(path("direct.pdf"));
    // qpdf's check exits with 0 when it finds nothing and 3 when it has only warnings; errors give
    // 2 and fail here. The loop then limits the warnings to those that undecodable data brings.
    EXPECT_TRUE(check.exitCode == 0 || check.exitCode == 3) << check.output.toStdString();
    for (const QString& line : check.output.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("WARNING"))) {
            EXPECT_TRUE(line.contains(QLatin1String("error decoding stream data"))
                        || line.contains(QLatin1String("re-processed without filtering")))
                << line.toStdString();
        }
    }
    auto expected = readPdf(path("qpdf.pdf"));
    auto written = readPdf(path("direct.pdf"));
    // This is the version set in the request.
    EXPECT_EQ(written->getPDFVersion(), "1.6");
    EXPECT_EQ(written->getAllPages().size(), 1u);
    EXPECT_EQ(written->getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "Streams");
    // The fixture sets no /ID, so the writer has to supply both parts.
    EXPECT_EQ(written->getTrailer().getKey("/ID").getArrayNItems(), 2);
    auto expectedScalars = expected->getRoot().getKey("/Scalars");
    auto writtenScalars = written->getRoot().getKey("/Scalars");
    // An ASSERT, since the loop indexes both arrays by the expected count.
    ASSERT_EQ(writtenScalars.getArrayNItems(), expectedScalars.getArrayNItems());
    for (int i = 0; i < expectedScalars.getArrayNItems(); ++i) {
        EXPECT_TRUE(writtenScalars.getArrayItem(i).isIndirect());
        // Object numbers may differ between the two files, so the values are compared resolved,
        // not as references.
        EXPECT_EQ(writtenScalars.getArrayItem(i).unparseResolved(), expectedScalars.getArrayItem(i).unparseResolved());
    }
    auto expectedStreams = expected->getRoot().getKey("/Streams");
    auto writtenStreams = written->getRoot().getKey("/Streams");
    ASSERT_EQ(writtenStreams.getArrayNItems(), expectedStreams.getArrayNItems());
    for (int i = 0; i < expectedStreams.getArrayNItems(); ++i) {
        SCOPED_TRACE("stream " + std::to_string(i));
        auto want = expectedStreams.getArrayItem(i);
        auto got = writtenStreams.getArrayItem(i);
        ASSERT_TRUE(got.isStream());
        // A missing key unparses as null, so this also proves that a filter is absent from both,
        // as for the stream left uncompressed.
        EXPECT_EQ(got.getDict().getKey("/Filter").unparse(), want.getDict().getKey("/Filter").unparse());
        EXPECT_EQ(got.getDict().getKey("/DecodeParms").unparse(), want.getDict().getKey("/DecodeParms").unparse());
        // This covers the streams compressed during writing too, so both writers have to deflate
        // the same text to the same bytes.
        EXPECT_EQ(rawData(got), rawData(want));
    }
}

TEST_F(DirectPdfWriterTest, LeavesToQpdfsWriterWhatOnlyItWrites)
{
    auto doc = documentWithStreams();
    // The test above writes this same document directly; the /Extensions entry is what is added to
    // it here.
    doc->getRoot().replaceKey("/Extensions", QPDFObjectHandle::parse("<< /ADBE << /BaseVersion /1.7 /ExtensionLevel 3 >> >>"));
    QFile file(path("direct.pdf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    DirectWriteRequest request;
    EXPECT_FALSE(writeDocumentDirectly(*doc, request, file.handle()));
    // Refusing must come before the first byte is written, so that the file can still be filled
    // from its start by another writer.
    EXPECT_EQ(file.size(), 0);
}

// A source file holding one page that shows one image, its stream written by hand.
struct StoredImage {
    // Also becomes the last part of the test's name, so it must be unique and hold only letters,
    // digits or underscores.
    const char* name;
    size_t size;            // of the image data, before compression
    const char* endOfLine;  // after "stream"
    // Negative when /Length is too short. A value of 40 points past the 18 bytes of endstream and
    // endobj that follow the data; -300 ends inside the data.
    int lengthError;        // what /Length says beyond the real length
    // /Length is then the reference 6 0 R, to an object that stands after the stream in the file.
    bool indirectLength;
};

// GoogleTest finds this by the argument's namespace; without it a failing case would be shown as
// the raw bytes of the struct.
void PrintTo(const StoredImage& image, std::ostream* out)
{
    *out << image.name;
}

// Builds the PDF by hand because a library would write a correct /Length and line end, and the
// cases need wrong ones. The bytes of data go in unchanged.
QString writeImageSource(const QString& path, const StoredImage& image, const std::string& data)
{
    const long long length = static_cast<long long>(data.size()) + image.lengthError;
    // Entry i becomes object i + 1, so the order has to fit the references in the text. The 30 of
    // the content stream counts its 29 characters and the line break after Q. Object 6 is written
    // in each case but referred to only when the length is indirect.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /XObject << /Im 5 0 R >> >> >>",
        "<< /Length 30 >>\nstream\nq 100 0 0 100 0 0 cm /Im Do Q\nendstream",
        std::string("<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 ")
            + "/Filter /FlateDecode /Length " + (image.indirectLength ? "6 0 R" : std::to_string(length)) + " >>\nstream"
            + image.endOfLine + data + "\nendstream",
        std::to_string(length),
    };
    std::string out = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so the table points at the first digit of its
        // header.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    // Seven entries for six objects, as the free entry 0 counts too.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    char entry[32];
    for (size_t offset : offsets) {
        // Each entry must be exactly 20 bytes, since readers find entry n by multiplying: 10
        // digits, a space, 5 digits, a space, the n, a space and the line break.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        out += entry;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref)
           + "\n%%EOF\n";
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // The QFile closes on return, which flushes the data before the caller opens the path.
    file.write(out.data(), qint64(out.size()));
    return path;
}

class StoredImageCopy : public EngineTest, public ::testing::WithParamInterface<StoredImage> {};

// Large data goes from file to file, small data through the gathering buffer; data
// whose surroundings are not what qpdf checked (a wrong /Length it recovered from,
// "stream" ended by a lone CR) is read through qpdf instead.
TEST_P(StoredImageCopy, CarriesTheBytesQpdfReadsFromTheSource)
{
    const StoredImage& image = GetParam();
    const std::string data = flateCompressed(randomBytes(image.size, 7));
    const QString sourcePath = writeImageSource(path("source.pdf"), image, data);
    auto source = PdfSourceFile::open(sourcePath, QString());
    auto output = PdfSourceFile::createEmpty();
    {
        DocumentOutput document(*output);
        document.importPage(*source, source->qpdf().getAllPages().at(0), 0, 0);
        document.importPage(*source, source->qpdf().getAllPages().at(0), 1, 0);  // the image once, on both pages
        // A sound source gives no warning: one would have the copy read the data through qpdf.
        if (image.lengthError == 0 && std::string(image.endOfLine) != "\r") {
            // Five of the eight cases come here. Counted after both imports and before the save,
            // so the copy starts with a source that has raised no warning.
            EXPECT_EQ(source->qpdf().numWarnings(), 0u);
        }
        // Any message from the save fails the test. FAIL returns only from the lambda, so the save
        // itself runs on. The block then ends the document before its output is read.
        document.save(path("out.pdf"), nullptr, {}, [](const QString& message) { FAIL() << message.toStdString(); });
    }
    // The copy must pass without even a warning, also when the source was damaged.
    EXPECT_EQ(qpdfCheck(path("out.pdf")), 0) << runQpdfCheck(path("out.pdf")).output.toStdString();
    auto expected = readPdf(sourcePath);
    const std::string stored = rawData(imageOfPage(*expected, 0));
    // At least as long, not equal: when qpdf has to search for endstream, the data it finds may
    // take in bytes around it, such as the line break before the keyword. The copy is therefore
    // compared with stored, not with data.
    ASSERT_GE(stored.size(), data.size()) << "qpdf's reading recovers the whole data";
    auto written = readPdf(path("out.pdf"));
    ASSERT_EQ(written->getAllPages().size(), 2u);
    auto first = imageOfPage(*written, 0);
    auto second = imageOfPage(*written, 1);
    // Both pages must refer to one object; two equal copies of the image would fail.
    EXPECT_EQ(first.getObjGen(), second.getObjGen());
    EXPECT_EQ(rawData(first), stored);
    // The true size has to be written: for SmallLengthTooShort the source's own number is 300 less
    // than the data.
    EXPECT_EQ(first.getDict().getKey("/Length").getIntValue(), static_cast<long long>(stored.size()));
    EXPECT_EQ(first.getDict().getKey("/Filter").unparse(), "/FlateDecode");
}

// Sizes of 300000 and 2000 take the two ways of copying. The first five cases are sound sources;
// the last three each have one defect that sends the data through qpdf.
INSTANTIATE_TEST_SUITE_P(Images, StoredImageCopy,
                         ::testing::Values(StoredImage{"Large", 300000, "\n", 0, false},
                                           StoredImage{"LargeAfterCrLf", 300000, "\r\n", 0, false},
                                           StoredImage{"LargeIndirectLength", 300000, "\n", 0, true},
                                           StoredImage{"Small", 2000, "\n", 0, false},
                                           StoredImage{"SmallAfterCrLf", 2000, "\r\n", 0, false},
                                           StoredImage{"LargeLengthTooLong", 300000, "\n", 40, false},
                                           StoredImage{"SmallLengthTooShort", 2000, "\n", -300, false},
                                           StoredImage{"LargeAfterLoneCr", 300000, "\r", 0, false}),
                         [](const ::testing::TestParamInfo<StoredImage>& param) { return std::string(param.param.name); });

}  // namespace
