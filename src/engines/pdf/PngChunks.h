#pragma once

// The chunks of a PNG file, walked once: the header, the palette, the
// transparency and where the image data lies. Every chunk's CRC is checked, so
// that what is read from them is what the file's writer meant.

#include <QByteArray>

#include <optional>
#include <utility>
#include <vector>

struct PngChunks {
    int width = 0;
    int height = 0;
    int bitDepth = 8;
    int colourType = 0;                           // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    bool interlaced = false;                      // Adam7
    QByteArray palette;                           // PLTE: RGB triples
    std::optional<QByteArray> transparency;       // tRNS, when there is one
    bool orientation = false;                     // an eXIf chunk, which may turn the picture
    bool unknownCritical = false;                 // a critical chunk not read here
    std::vector<std::pair<qint64, qint64>> idat;  // offset and length of each IDAT's data, in order

    // Samples a pixel (1 to 4) and bytes a row without its filter byte.
    int samplesPerPixel() const;
    qint64 rowBytes() const;
};

// True when bytes begin with the PNG signature.
bool isPng(const QByteArray& bytes);

// The chunks of a sound PNG: none when the file is no PNG, is cut short before
// its end chunk, has a wrong CRC, a header that is not one (zero size, an unknown
// depth for its colour type, an unknown compression or filter method), image
// data in pieces apart, or a palette out of place.
std::optional<PngChunks> readPngChunks(const QByteArray& bytes);
