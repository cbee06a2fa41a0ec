// The picture reader module: watermark pictures decoded with Qt's image readers.
// Loaded by the core (engines/PictureReaderLoader) the first time a watermark is
// read, so that only such a process maps Qt Gui. It links Qt Gui alone, never the
// core, and lets no exception out: failures are handed back as texts.

#include "engines/PictureDecoding.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <new>

namespace {

QString outOfMemory()
{
    return QStringLiteral("out of memory");
}

// The calls build on each other: the constructor reads only the header, decode() the pixels,
// prepareRows() brings them to a 32-bit layout and settles allGray(), and rows() then hands them
// out. Before decode() the image is null, so size() is empty and rows() succeeds without a
// callback.
class QtPicture final : public picture::Picture {
public:
    explicit QtPicture(const QByteArray& bytes)
        : bytes_(bytes)
        , device_(&bytes_)
    {
        device_.open(QIODevice::ReadOnly);
        reader_.setDevice(&device_);
        reader_.setAutoTransform(false);  // pixels as stored; the orientation is applied when drawing
        reader_.setDecideFormatFromContent(true);
        // Kept as copies, because decode() detaches the reader, which could not answer for them
        // afterwards.
        format_ = reader_.format();
        announced_ = reader_.size();
    }

    QByteArray format() const override { return format_; }
    QSize announcedSize() const override { return announced_; }

    bool decode(QString* error) override
    {
        try {
            if (!reader_.read(&image_) || image_.isNull()) {
                *error = reader_.errorString();
                image_ = QImage();
                return false;
            }
            // Asked for before the reader loses its device, since the answer comes from the
            // handler that setDevice() discards.
            transformation_ = reader_.transformation();
        } catch (const std::bad_alloc&) {
            *error = outOfMemory();
            image_ = QImage();
            return false;
        }
        // The encoded bytes are let go from the outside in: reader, then buffer, then array, as
        // each refers to the next. A second decode() has nothing left to read.
        reader_.setDevice(nullptr);
        device_.close();
        bytes_ = QByteArray();
        return true;
    }

    QSize size() const override { return image_.size(); }

    unsigned transformation() const override
    {
        // Qt's values are combinations of three bits, so testing the bits covers every case:
        // Rotate270 is 7 (1 + 2 + 4) and sets all three flags, Rotate180 is 3 and sets mirror and
        // flip.
        unsigned flags = picture::TransformNone;
        if (transformation_ & QImageIOHandler::TransformationMirror)
            flags |= picture::TransformMirror;
        if (transformation_ & QImageIOHandler::TransformationFlip)
            flags |= picture::TransformFlip;
        if (transformation_ & QImageIOHandler::TransformationRotate90)
            flags |= picture::TransformRotate90;
        return flags;
    }

    bool storedDotsPerMetre(double* x, double* y) const override
    {
        // Qt gives a picture without a resolution its own default one.
        const QImage plain(1, 1, QImage::Format_RGB32);
        if (image_.dotsPerMeterX() <= 0 || image_.dotsPerMeterY() <= 0
            || (image_.dotsPerMeterX() == plain.dotsPerMeterX() && image_.dotsPerMeterY() == plain.dotsPerMeterY()))
            return false;
        *x = image_.dotsPerMeterX();
        *y = image_.dotsPerMeterY();
        return true;
    }

    bool hasAlpha() const override { return image_.hasAlphaChannel(); }

    bool prepareRows(QString* error) override
    {
        try {
            const QImage::Format wanted = image_.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
            image_ = std::move(image_).convertToFormat(wanted);
            if (image_.isNull()) {
                *error = outOfMemory();
                return false;
            }
            gray_ = image_.allGray();
            return true;
        } catch (const std::bad_alloc&) {
            *error = outOfMemory();
            return false;
        }
    }

    bool allGray() const override { return gray_; }

    bool rows(picture::RowFormat format, picture::RowCallback take, void* context, QString* error) const override
    {
        const QImage::Format to = format == picture::RowFormat::Rgb888 ? QImage::Format_RGB888 : QImage::Format_Alpha8;
        // Converting 256 rows at a time bounds the extra memory: a height of 600 goes in bands of
        // 256, 256 and 88.
        constexpr int bandRows = 256;
        try {
            const QImage& source = image_;
            for (int top = 0; top < source.height(); top += bandRows) {
                const int count = std::min(bandRows, source.height() - top);
                const QImage band(source.constScanLine(top), source.width(), count, source.bytesPerLine(), source.format());
                const QImage converted = band.convertToFormat(to);
                if (converted.isNull()) {
                    *error = outOfMemory();
                    return false;
                }
                // A row pointer holds only during the callback, since `converted` goes with its
                // band. When the callback returns false, `error` stays as it was, which tells a
                // stop from a failure.
                for (int y = 0; y < count; ++y)
                    if (!take(context, converted.constScanLine(y)))
                        return false;
            }
            return true;
        } catch (const std::bad_alloc&) {
            *error = outOfMemory();
            return false;
        }
    }

private:
    // Order matters: device_ points at bytes_ and reader_ at device_, so they are built in this
    // order and destroyed in reverse.
    QByteArray bytes_;
    QBuffer device_;
    QImageReader reader_;
    QByteArray format_;
    QSize announced_;
    QImage image_;
    QImageIOHandler::Transformations transformation_ = QImageIOHandler::TransformationNone;
    bool gray_ = false;
};

class QtReader final : public picture::Reader {
public:
    int allocationLimitMegabytes() const override { return QImageReader::allocationLimit(); }

    std::unique_ptr<picture::Picture> open(const QByteArray& bytes) const override
    {
        try {
            // Bytes that no handler knows still give a picture, with an empty format and an
            // invalid size; null means that memory ran out.
            return std::make_unique<QtPicture>(bytes);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
};

}  // namespace

extern "C" Q_DECL_EXPORT int folioweavePictureReaderInterfaceVersion()
{
    return picture::interfaceVersion;
}

extern "C" Q_DECL_EXPORT const picture::Reader* folioweavePictureReader()
{
    // Built at the first call and owned by the module: the caller must not delete it.
    static const QtReader reader;
    return &reader;
}
