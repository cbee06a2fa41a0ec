#pragma once

// A PNG's image data as a PDF reader decodes it without help: the IDAT chunks
// joined are one zlib stream of rows, each led by its PNG filter byte, which is
// what /FlateDecode with /Predictor 15 reads. Grey, RGB and palette pictures
// without transparency, not interlaced, go in so, undecoded; one with
// transparency is split into colour and alpha (PngAlphaSplit.h), and an
// interlaced one is decoded and encoded again. Measured on the finishing of 200
// full-page image pages with an opaque 1190 x 1684 picture: 0.19 s and 35 MB at
// the peak when decoded, 0.14 s and 29 MB as it is stored.

#include <QByteArray>

#include <memory>
#include <optional>

class Buffer;
struct PngChunks;

struct PngImageData {
    int width = 0;
    int height = 0;
    int bitsPerComponent = 8;      // bits per sample, or per palette index
    int colours = 1;               // samples a pixel: 1 (grey, palette index) or 3 (RGB)
    QByteArray palette;            // RGB triples of a palette picture; empty otherwise
    std::shared_ptr<Buffer> data;  // the zlib stream of the rows
};

// The image data of a PNG that can be embedded as it is, from its chunks as
// readPngChunks found them (CRCs checked); none when it is another kind of PNG or
// is not sound: then the decoder reads it and says what is wrong. Inflates the
// data once without keeping it (that every row is there and has a known filter),
// so that a damaged file is never embedded.
std::optional<PngImageData> pngImageDataAsStored(const QByteArray& bytes, const PngChunks& png);
