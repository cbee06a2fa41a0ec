// Streams the writer cannot compress anew are written as stored, their data read once.

#include "engines/pdf/StoredStreams.h"

#include <gtest/gtest.h>

#include <qpdf/Pipeline.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <memory>
#include <string>
#include <vector>

namespace {

// Gives a stream's data (the same bytes, whatever the filters say) and counts how
// often it was asked for them.
class CountingProvider final : public QPDFObjectHandle::StreamDataProvider {
public:
    // Keeps its own copy of the bytes, because the writer asks for them long after the stream was
    // set up.
    explicit CountingProvider(std::string data)
        : data_(std::move(data))
    {}
    void provideStreamData(QPDFObjGen const&, Pipeline* pipeline) override
    {
        // Counts requests, not bytes, so a stream read twice during one write shows as 2.
        ++reads;
        pipeline->write(reinterpret_cast<const unsigned char*>(data_.data()), data_.size());
        // A provider has to finish the pipeline itself; stages that hold data back pass on the
        // rest only then.
        pipeline->finish();
    }
    int reads = 0;

private:
    std::string data_;
};

// Copies every token unchanged. Its presence on a stream is what matters, not any effect on the
// content.
class PassingFilter final : public QPDFObjectHandle::TokenFilter {
public:
    void handleToken(QPDFTokenizer::Token const& token) override { writeToken(token); }
};

// One sort of stream together with the expected outcome: the flag is true where the stream should
// be marked, that is, where its filter-on-write setting is turned off.
struct Kind {
    const char* name;
    const char* dictionary;
    std::string data;
    bool writtenAsStored;  // marked
};

const std::vector<Kind>& kinds()
{
    // The bytes need not suit their filter (4000 times J is no JPEG), as the tests look at filter
    // names, read counts and equal output.
    static const std::vector<Kind> all = {
        {"jpeg", "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /Filter /DCTDecode >>", std::string(4000, 'J'), true},
        {"jpeg after flate", "<< /Filter [/FlateDecode /DCTDecode] >>", std::string(300, 'K'), true},
        {"fax", "<< /Filter /CCITTFaxDecode >>", std::string(200, 'F'), true},
        {"unknown filter", "<< /Filter /NoSuchDecode >>", std::string(100, 'U'), true},
        {"hex", "<< /Filter /ASCIIHexDecode >>", "414243>", false},
        {"flate", "<< /Filter /FlateDecode >>", std::string(100, 'Z'), false},  // passed through as it is
        {"uncompressed", "<< >>", std::string(5000, 'a'), false},
        {"metadata", "<< /Type /Metadata /Subtype /XML >>", "<x:xmpmeta/>", false},
    };
    return all;
}

// A document with one stream of each kind, all reachable from the catalog.
std::vector<std::shared_ptr<CountingProvider>> addStreams(QPDF& pdf, std::vector<QPDFObjectHandle>& streams)
{
    // Index i stands for the same kind in this list, in the streams and in kinds(), which the
    // checks rely on.
    std::vector<std::shared_ptr<CountingProvider>> providers;
    auto list = QPDFObjectHandle::newArray();
    for (const Kind& kind : kinds()) {
        auto provider = std::make_shared<CountingProvider>(kind.data);
        auto stream = QPDFObjectHandle::newStream(&pdf);
        QPDFObjectHandle dictionary = QPDFObjectHandle::parse(kind.dictionary);
        // The filter is handed over together with the data, which is why the loop below copies
        // every key but /Filter.
        stream.replaceStreamData(provider, dictionary.getKey("/Filter"), QPDFObjectHandle::newNull());
        for (const std::string& key : dictionary.getKeys())
            if (key != "/Filter")
                stream.getDict().replaceKey(key, dictionary.getKey(key));
        list.appendItem(stream);
        streams.push_back(stream);
        providers.push_back(provider);
    }
    pdf.getRoot().replaceKey("/TestStreams", list);
    return providers;
}

// Writes to memory so that two documents can be compared byte by byte. The static ID is needed for
// that, since the file identifier would otherwise differ from one write to the next.
std::string written(QPDF& pdf)
{
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setStaticID(true);
    writer.setDecodeLevel(qpdf_dl_none);  // as every output is written
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

}  // namespace

TEST(StoredStreams, MarksOnlyStreamsTheWriterWouldNotCompressAndTheOutputStaysTheSame)
{
    // Two separate documents are needed: marks stay on a stream and read counts add up, so one
    // document could not give both results.
    QPDF plain;
    plain.emptyPDF();
    std::vector<QPDFObjectHandle> plainStreams;
    const auto plainReads = addStreams(plain, plainStreams);
    const std::string expected = written(plain);

    QPDF marked;
    marked.emptyPDF();
    std::vector<QPDFObjectHandle> markedStreams;
    const auto markedReads = addStreams(marked, markedStreams);
    markStreamsWrittenAsStored(marked);
    // The setting is the reverse of the flag: a JPEG stream is expected to have it off, the hex
    // one to keep it on.
    for (size_t i = 0; i < kinds().size(); ++i)
        EXPECT_EQ(markedStreams[i].getFilterOnWrite(), !kinds()[i].writtenAsStored) << kinds()[i].name;
    // This write also produces the reads counted below, so it must come before those checks.
    EXPECT_EQ(written(marked), expected);

    for (size_t i = 0; i < kinds().size(); ++i) {
        // Without the marks the writer reads a stream it cannot decode twice.
        EXPECT_EQ(plainReads[i]->reads, kinds()[i].writtenAsStored ? 2 : 1) << kinds()[i].name;
        // The total includes reads made while marking, so finding the streams must not fetch their
        // data. For the JPEG kind the count falls from 2 to 1; for hex it is 1 either way.
        EXPECT_EQ(markedReads[i]->reads, 1) << kinds()[i].name;
    }
}

TEST(StoredStreams, LeavesStreamsWhoseDataWasChangedThroughTokenFilters)
{
    QPDF pdf;
    pdf.emptyPDF();
    auto stream = QPDFObjectHandle::newStream(&pdf, "q Q");
    // By its filter name alone this stream would be marked like the JPEG kind, so the token filter
    // is the only thing that can prevent it.
    stream.getDict().replaceKey("/Filter", QPDFObjectHandle::newName("/DCTDecode"));
    pdf.getRoot().replaceKey("/TestStream", stream);
    stream.addTokenFilter(std::make_shared<PassingFilter>());
    markStreamsWrittenAsStored(pdf);
    // Data written as stored would bypass the token filter and lose its changes, so the stream
    // must stay unmarked.
    EXPECT_TRUE(stream.getFilterOnWrite());
}
