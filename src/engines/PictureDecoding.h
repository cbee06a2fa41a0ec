#pragma once

// What the picture reader module offers the core: reading a watermark picture's
// format, size, orientation and 8-bit samples. The module is the only part of the
// program that links Qt Gui (QImage and its image plugins), so a job that sets no
// watermark never loads it. Only Qt Core types cross the boundary; failures come
// back as texts, never as exceptions.
//
// The module exports two C functions under the names below: one giving the
// interface version it was built with (a module of another version is refused),
// and one giving the process-wide reader.

#include <QByteArray>
#include <QSize>
#include <QString>

#include <memory>

namespace picture {

// Raised whenever a declaration in this file changes in a way the other side sees.
inline constexpr int interfaceVersion = 1;

inline constexpr char versionSymbol[] = "folioweavePictureReaderInterfaceVersion";
inline constexpr char readerSymbol[] = "folioweavePictureReader";

// How the stored pixels are turned to be shown upright (a photo's Exif
// orientation): mirrored and flipped first, then a quarter turn clockwise.
enum Transformation : unsigned {
    TransformNone = 0,
    TransformMirror = 1,
    TransformFlip = 2,
    TransformRotate90 = 4,
};

// The layout of the rows handed out: three bytes (red, green, blue) or one byte
// (alpha) a pixel.
enum class RowFormat { Rgb888, Alpha8 };

// Called for every row, top to bottom; returns false to stop early.
using RowCallback = bool (*)(void* context, const unsigned char* row);

// One picture being read from its bytes.
class Picture {
public:
    virtual ~Picture() = default;

    // The format the content says ("png", "jpeg", "bmp", ...); empty when the bytes
    // are no picture the reader knows.
    virtual QByteArray format() const = 0;
    // The size the file announces before decoding; invalid when it says none.
    virtual QSize announcedSize() const = 0;

    // Decodes the pixels as stored (the orientation is not applied). False with
    // the reader's own text when the data is damaged. The bytes are let go after it.
    virtual bool decode(QString* error) = 0;

    // After decode():
    virtual QSize size() const = 0;
    virtual unsigned transformation() const = 0;  // Transformation flags
    // The resolution in dots per metre that the decoded picture carries, when it
    // differs from the one every picture gets by default; false when none.
    virtual bool storedDotsPerMetre(double* x, double* y) const = 0;
    virtual bool hasAlpha() const = 0;

    // Brings the pixels to 8-bit samples for rows(); false when memory ran out.
    virtual bool prepareRows(QString* error) = 0;
    // After prepareRows():
    virtual bool allGray() const = 0;
    // Hands out every row in `format`, converted band by band (a small buffer
    // however large the picture). May run in two threads at once, one per format.
    // False with a text when a band could not be converted; false without one when
    // `take` asked to stop.
    virtual bool rows(RowFormat format, RowCallback take, void* context, QString* error) const = 0;
};

// The module's reader: one for the whole process, owned by the module.
class Reader {
public:
    // The largest picture the reader allocates, in megabytes; 0 for no limit.
    virtual int allocationLimitMegabytes() const = 0;
    // Starts reading bytes (shared, not copied). Null when memory ran out.
    virtual std::unique_ptr<Picture> open(const QByteArray& bytes) const = 0;

protected:
    ~Reader() = default;
};

using VersionFunction = int (*)();
using ReaderFunction = const Reader* (*)();

}  // namespace picture
