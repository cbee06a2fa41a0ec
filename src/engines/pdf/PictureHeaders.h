#pragma once

// What the headers of picture files say, read from their bytes: Qt's reader does
// not tell the resolution a file stores, nor whether a JPEG can be embedded as it is.

#include <QByteArray>
#include <QSizeF>

#include <optional>

// Dots per metre (x, y) that a PNG's pHYs chunk stores in metres; none otherwise.
std::optional<QSizeF> pngResolution(const QByteArray& bytes);

// What the headers of a JPEG file say, read up to the start of its scan.
struct JpegHeader {
    bool frameFound = false;
    int frameType = 0;  // the SOFn marker
    int precision = 0;
    int width = 0;
    int height = 0;
    int components = 0;
    bool adobe = false;
    std::optional<QSizeF> dotsPerMetre;  // from the JFIF header
};

JpegHeader readJpegHeader(const QByteArray& bytes);

// Whether a JPEG file's data runs to its end-of-image marker, through every scan.
// Qt's reader fills whatever a cut-off file lacks with grey and calls the picture
// read; viewers warn about such data, so it is refused rather than embedded.
bool jpegReachesItsEnd(const QByteArray& bytes);
