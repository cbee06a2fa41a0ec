// A PNG's image data, checked and joined for embedding as it is.

#include "engines/pdf/PngImageData.h"

#include "engines/pdf/PngChunks.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/Pl_Flate.hh>

#include <algorithm>
#include <cstring>

namespace {

// Counts the inflated rows and checks that each starts with a known filter type,
// keeping none of them.
class RowCheck : public Pipeline {
public:
    RowCheck(qint64 rowBytes, qint64 rows)
        : Pipeline("png rows", nullptr)
        , rowBytes_(rowBytes + 1)
        , rows_(rows)
    {}
    void write(const unsigned char* data, size_t length) override
    {
        for (size_t i = 0; i < length && sound_;) {
            const qint64 offset = seen_ % rowBytes_;
            if (offset == 0 && data[i] > 4)
                sound_ = false;
            const qint64 step = std::min<qint64>(qint64(length - i), rowBytes_ - offset);
            seen_ += step;
            i += size_t(step);
        }
        if (seen_ > rowBytes_ * rows_)
            sound_ = false;
    }
    void finish() override {}
    bool complete() const { return sound_ && seen_ == rowBytes_ * rows_; }

private:
    qint64 rowBytes_;
    qint64 rows_;
    qint64 seen_ = 0;
    bool sound_ = true;
};

}  // namespace

std::optional<PngImageData> pngImageDataAsStored(const QByteArray& bytes, const PngChunks& png)
{
    // Grey or RGB with alpha, a transparent colour, an orientation, interlacing or
    // a critical chunk not read here: decoded.
    if (png.colourType == 4 || png.colourType == 6 || png.transparency || png.orientation || png.unknownCritical
        || png.interlaced)
        return std::nullopt;
    if (png.colourType == 3 && (png.palette.isEmpty() || png.palette.size() > 3 << png.bitDepth))
        return std::nullopt;

    PngImageData image;
    image.width = png.width;
    image.height = png.height;
    image.bitsPerComponent = png.bitDepth;
    image.colours = png.colourType == 2 ? 3 : 1;
    if (png.colourType == 3) {  // indices past the palette's end draw black, as the decoder draws them
        image.palette = png.palette;
        image.palette.append(QByteArray(3 * (1 << png.bitDepth) - image.palette.size(), '\0'));
    }  // otherwise a palette is a suggestion for viewers without true colour

    qint64 total = 0;
    for (const auto& [offset, length] : png.idat)
        total += length;
    image.data = std::make_shared<Buffer>(size_t(total));
    uchar* to = image.data->getBuffer();
    for (const auto& [offset, length] : png.idat) {
        std::memcpy(to, bytes.constData() + offset, size_t(length));
        to += length;
    }

    RowCheck rows(png.rowBytes(), image.height);
    try {
        Pl_Flate inflate("png data", &rows, Pl_Flate::a_inflate);
        inflate.write(image.data->getBuffer(), image.data->getSize());
        inflate.finish();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!rows.complete())
        return std::nullopt;
    return image;
}
