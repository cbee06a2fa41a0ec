// Whether a page's own content ends cleanly, and the page's content as a form.

#include "engines/pdf/WatermarkPageContent.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/Pl_Concatenate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// Writes the decoded data of `contents` to `next`, a newline after each stream, as
// readers join them. False when a stream cannot be decoded.
bool pipeContents(const std::vector<QPDFObjectHandle>& contents, Pipeline* next)
{
    // Each stream finishes its pipeline when its data ends; the concatenation holds these back, so
    // `next` gets one finish, from manualFinish, after the last stream.
    Pl_Concatenate joined("page content", next);
    bool decoded = true;
    for (QPDFObjectHandle stream : contents) {
        bool attempted = false;
        // An unset `attempted` means the data came through still encoded, so that counts as
        // failure too. The loop goes on, and the later streams still reach `next`.
        if (!stream.pipeStreamData(&joined, &attempted, 0, qpdf_dl_specialized, true) || !attempted)
            decoded = false;
        // Keeps tokens of neighbouring streams apart: "q" ending one and "Q" starting the next
        // would otherwise read as the single word "qQ".
        joined.write(reinterpret_cast<const unsigned char*>("\n"), 1);
    }
    joined.manualFinish();
    return decoded;
}

// Keeps what is written, up to a bound: past it, writing throws, which ends the
// decoding of the stream.
class BoundedSink : public Pipeline {
public:
    explicit BoundedSink(size_t bound)
        : Pipeline("page content", nullptr)
        , bound_(bound)
    {}
    void write(const unsigned char* data, size_t length) override
    {
        // Compares with the room left, so no sum can overflow: with a bound of 10 and 8 bytes
        // held, 2 more fit and 3 throw, none of them stored.
        if (length > bound_ - std::min(bound_, data_.size()))
            throw std::length_error("page content past the bound read");
        data_.append(reinterpret_cast<const char*>(data), length);
    }
    void finish() override {}
    std::string& data() { return data_; }

private:
    size_t bound_;
    std::string data_;
};

class JoinedContents : public QPDFObjectHandle::StreamDataProvider {
public:
    explicit JoinedContents(std::vector<QPDFObjectHandle> contents)
        : contents_(std::move(contents))
    {}
    void provideStreamData(QPDFObjGen const&, Pipeline* pipeline) override { pipeContents(contents_, pipeline); }

private:
    std::vector<QPDFObjectHandle> contents_;
};

}  // namespace

// Joins the streams in memory, then walks their tokens once, keeping a few counters. The early
// returns for no streams, failed decoding or too much data give the default result: closed, no
// open saves.
PageContentEnd readPageContentEnd(const std::vector<QPDFObjectHandle>& contents)
{
    PageContentEnd end;
    if (contents.empty())
        return end;
    BoundedSink data(maxContentRead);
    try {
        if (!pipeContents(contents, &data))
            return end;
    } catch (const std::exception&) {
        return end;
    }
    // Neither the buffer nor the input source copies the bytes, so `data` must outlive the
    // reading.
    Buffer bytes(reinterpret_cast<unsigned char*>(data.data().data()), data.data().size());
    auto input = std::make_shared<BufferInputSource>("page content", &bytes);

    QPDFTokenizer tokenizer;
    tokenizer.allowEOF();
    int nesting = 0;           // arrays and dictionaries open
    bool inText = false;       // between BT and ET
    bool inImageHead = false;  // between BI and ID
    int saves = 0;
    for (;;) {
        // With bad tokens allowed, malformed content comes back as tt_bad instead of an exception,
        // which nothing here would catch.
        const QPDFTokenizer::Token token = tokenizer.readToken(input, "page content", true);
        switch (token.getType()) {
        case QPDFTokenizer::tt_eof:
            end.closed = nesting == 0 && !inText && !inImageHead;
            // "q q Q" ends closed with one open save; "q BT" ends unclosed and reports 0.
            end.openSaves = end.closed ? saves : 0;
            return end;
        case QPDFTokenizer::tt_bad:  // an unterminated string, an unreadable inline image, a stray delimiter
            end.closed = false;
            return end;
        case QPDFTokenizer::tt_array_open:
        case QPDFTokenizer::tt_dict_open: ++nesting; break;
        case QPDFTokenizer::tt_array_close:
        case QPDFTokenizer::tt_dict_close:
            if (--nesting < 0) {
                end.closed = false;
                return end;
            }
            break;
        case QPDFTokenizer::tt_word: {
            // Words inside an array or dictionary are operands, not operators.
            if (nesting > 0)
                break;
            const std::string& word = token.getValue();
            if (word == "q") {
                ++saves;
            } else if (word == "Q") {
                // For "q Q Q" the count runs 1, 0, -1: the last one would restore a state saved
                // outside this content.
                if (--saves < 0) {
                    end.closed = false;
                    return end;
                }
            } else if (word == "BT") {
                inText = true;
            } else if (word == "ET") {
                inText = false;
            } else if (word == "BI") {
                inImageHead = true;
            } else if (word == "ID" && inImageHead) {
                inImageHead = false;
                char space = 0;
                input->read(&space, 1);  // the single white-space character after ID
                // Must follow the read of that one character: the next token is then taken as raw
                // image data, whose bytes could otherwise pass for operators or brackets.
                tokenizer.expectInlineImage(input);
                if (tokenizer.readToken(input, "page content", true).getType() != QPDFTokenizer::tt_inline_image) {
                    end.closed = false;  // no EI: the image data runs to the end
                    return end;
                }
            }
            break;
        }
        // Numbers, names and whole strings change no state; brackets within a string are part of
        // its token.
        default: break;
        }
    }
}

QPDFObjectHandle pageContentAsForm(QPDF& doc, const std::vector<QPDFObjectHandle>& contents, QPDFObjectHandle resources,
                                   QPDFObjectHandle bbox)
{
    QPDFObjectHandle form = QPDFObjectHandle::newStream(&doc);
    // The provider delivers decoded data, hence no filter and no decode parameters.
    form.replaceStreamData(std::make_shared<JoinedContents>(contents), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    QPDFObjectHandle dict = form.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    dict.replaceKey("/BBox", bbox);
    if (resources.isDictionary())
        dict.replaceKey("/Resources", resources);
    return form;
}
