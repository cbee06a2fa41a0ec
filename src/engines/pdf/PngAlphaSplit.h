#pragma once

// A PNG with transparency (grey or RGB with alpha, or a transparent colour or
// palette entries in tRNS) made into 8-bit colour samples and an 8-bit soft mask
// without decoding the whole picture: its image data is inflated a row at a time,
// each row unfiltered against the one before, split into colour and alpha, and
// both compressed as they come. Memory: the two compressed streams, a block of
// inflated rows (64 KB) and a row of each. The samples are the picture reader's
// (16-bit samples rounded to the nearest 8-bit one alike; where a pixel is fully
// transparent its colour may differ, unseen), so the page is drawn as when the
// picture was decoded. The figures: WatermarkImage.cpp, before pngReadHere.

#include <memory>
#include <optional>

class Buffer;
struct PngChunks;
class QByteArray;

struct PngSplitPicture {
    bool grey = false;               // one colour sample a pixel, else three
    std::shared_ptr<Buffer> colour;  // Flate-compressed 8-bit samples
    std::shared_ptr<Buffer> alpha;   // Flate-compressed 8-bit alpha; null when every pixel is opaque
};

// Whether the picture is one this split reads: not interlaced, no orientation, no
// critical chunk unknown here, and with transparency.
bool pngSplitsIntoColourAndAlpha(const PngChunks& png);

// The split picture; none when the data is not sound (cut short, a zlib error, an
// unknown filter type, a palette index past the palette's end, data left over):
// then the decoder reads the file and says what is wrong. Throws std::bad_alloc
// when memory runs short.
std::optional<PngSplitPicture> splitPngColourAndAlpha(const QByteArray& bytes, const PngChunks& png);
