// The watermark picture: read once, checked, and encoded for embedding.

#include "engines/pdf/Watermark.h"

#include "base/EngineError.h"
#include "engines/PictureDecoding.h"
#include "engines/pdf/PictureFile.h"
#include "engines/pdf/PictureHeaders.h"
#include "engines/pdf/PictureReaderLoader.h"
#include "engines/pdf/PngAlphaSplit.h"
#include "engines/pdf/PngChunks.h"
#include "engines/pdf/PngImageData.h"

#include <QDir>

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>

#include <algorithm>
#include <cstring>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

constexpr double metresPerInch = 0.0254;

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

std::shared_ptr<Buffer> bufferOf(const QByteArray& bytes)
{
    auto buffer = std::make_shared<Buffer>(static_cast<size_t>(bytes.size()));
    if (!bytes.isEmpty())
        std::memcpy(buffer->getBuffer(), bytes.constData(), static_cast<size_t>(bytes.size()));
    return buffer;
}

// Flate compression of rows written one at a time.
class FlateEncoder {
public:
    FlateEncoder()
        : sink_("watermark data")
        , flate_("watermark flate", &sink_, Pl_Flate::a_deflate)
    {}
    void write(const unsigned char* data, size_t length) { flate_.write(data, length); }
    std::shared_ptr<Buffer> finish()
    {
        flate_.finish();
        return sink_.getBufferSharedPointer();
    }

private:
    Pl_Buffer sink_;
    Pl_Flate flate_;
};

// The resolution the file stores, in dots per metre (96 dpi when it stores none).
// Qt gives a picture without one its own default resolution, so PNG and JPEG
// headers are read directly; for other formats a resolution different from Qt's
// default counts as stored. `jpeg` receives a JPEG's headers.
QSizeF storedDotsPerMetre(const QByteArray& bytes, const QByteArray& format, const picture::Picture& reading, JpegHeader& jpeg)
{
    std::optional<QSizeF> dotsPerMetre;
    if (format == "png") {
        dotsPerMetre = pngResolution(bytes);
    } else if (format == "jpeg" || format == "jpg") {
        jpeg = readJpegHeader(bytes);
        dotsPerMetre = jpeg.dotsPerMetre;
    } else {
        double x = 0, y = 0;
        if (reading.storedDotsPerMetre(&x, &y))
            dotsPerMetre = QSizeF(x, y);
    }
    if (!dotsPerMetre || dotsPerMetre->width() <= 0 || dotsPerMetre->height() <= 0)
        dotsPerMetre = QSizeF(96 / metresPerInch, 96 / metresPerInch);
    return *dotsPerMetre;
}

// Baseline and progressive 8-bit JPEGs go in as they are; anything unusual
// (12-bit, arithmetic coding, lossless) is re-encoded like any other picture.
bool embedsAsStored(const JpegHeader& jpeg, QSize imageSize)
{
    return jpeg.frameFound && jpeg.precision == 8 && (jpeg.frameType == 0xC0 || jpeg.frameType == 0xC1 || jpeg.frameType == 0xC2)
           && (jpeg.components == 1 || jpeg.components == 3 || jpeg.components == 4) && jpeg.width == imageSize.width()
           && jpeg.height == imageSize.height();
}

struct EncodedSamples {
    bool gray = false;
    std::shared_ptr<Buffer> colour;
    std::shared_ptr<Buffer> alpha;  // null when fully opaque
};

// 8-bit samples, Flate-compressed, alpha as a soft mask. The reader converts the
// samples band by band (a small buffer however large the picture); colour and
// alpha are compressed side by side.
EncodedSamples encodeSamples(picture::Picture& reading, QSize imageSize)
{
    EncodedSamples result;
    const bool hasAlpha = reading.hasAlpha();
    QString unused;  // only memory can run short here, which EOutOfMemory tells
    if (!reading.prepareRows(&unused))
        throw EOutOfMemory();
    const bool gray = reading.allGray();
    result.gray = gray;

    // Calls take(row) for every row of the picture in `format`. An exception thrown
    // by take is caught here, stops the reader and is thrown again: none crosses
    // into the module.
    const auto forEachRow = [&reading](picture::RowFormat format, const auto& take) {
        using Take = std::decay_t<decltype(take)>;
        struct Context {
            const Take* take;
            std::exception_ptr failure;
        } context{&take, nullptr};
        const auto call = [](void* raw, const unsigned char* row) {
            auto* c = static_cast<Context*>(raw);
            try {
                (*c->take)(row);
                return true;
            } catch (...) {
                c->failure = std::current_exception();
                return false;
            }
        };
        QString rowsFailure;  // as above: only memory can run short
        const bool complete = reading.rows(format, call, &context, &rowsFailure);
        if (context.failure)
            std::rethrow_exception(context.failure);
        if (!complete)
            throw EOutOfMemory();
    };
    const size_t width = size_t(imageSize.width());

    FlateEncoder alpha;
    bool translucent = false;
    std::exception_ptr alphaFailure;
    std::thread alphaWorker;
    if (hasAlpha) {
        alphaWorker = std::thread([&] {
            try {
                forEachRow(picture::RowFormat::Alpha8, [&](const uchar* row) {
                    alpha.write(row, width);
                    if (!translucent)
                        translucent = std::any_of(row, row + width, [](uchar a) { return a != 255; });
                });
            } catch (...) {
                alphaFailure = std::current_exception();
            }
        });
    }
    FlateEncoder colour;
    try {
        if (gray) {
            std::vector<uchar> samples(width);
            forEachRow(picture::RowFormat::Rgb888, [&](const uchar* row) {
                for (size_t x = 0; x < width; ++x)
                    samples[x] = row[3 * x];
                colour.write(samples.data(), width);
            });
        } else {
            forEachRow(picture::RowFormat::Rgb888, [&](const uchar* row) { colour.write(row, 3 * width); });
        }
    } catch (...) {
        if (alphaWorker.joinable())
            alphaWorker.join();
        throw;
    }
    if (alphaWorker.joinable())
        alphaWorker.join();
    if (alphaFailure)
        std::rethrow_exception(alphaFailure);
    result.colour = colour.finish();
    if (translucent)  // a fully opaque alpha channel needs no mask
        result.alpha = alpha.finish();
    return result;
}

}  // namespace

struct WatermarkImage::Data {
    int width = 0;
    int height = 0;
    QSizeF points;
    bool jpeg = false;
    std::string filter;              // "/FlateDecode" or "/DCTDecode"
    std::string colorSpace;          // "/DeviceRGB", "/DeviceGray", "/DeviceCMYK"
    bool invertedCmyk = false;       // Adobe CMYK JPEGs store inverted values
    std::shared_ptr<Buffer> pixels;  // encoded image data
    std::shared_ptr<Buffer> alpha;   // Flate-encoded soft mask; null when opaque
    unsigned transformation = picture::TransformNone;
    // A PNG's own data: its rows keep their PNG filters, and its palette.
    bool png = false;
    bool pngSplit = false;  // a PNG's colour and alpha read from its rows here, not decoded
    int bitsPerComponent = 8;
    int pngColours = 1;
    QByteArray palette;
};

namespace {

// The refusal of a picture above maxPixels, or above what the decoder may
// allocate (4 bytes a pixel; no limit when it says 0).
void refuseIfTooLarge(const QString& path, QSize size, int allocationLimitMegabytes)
{
    const qint64 pixels = qint64(size.width()) * size.height();
    const qint64 limitBytes = qint64(allocationLimitMegabytes) * 1024 * 1024;
    if (pixels > WatermarkImage::maxPixels || (limitBytes > 0 && pixels * 4 > limitBytes))
        throw EOleException(
            QStringLiteral("The watermark picture \"%1\" is too large (%2 x %3 pixels; at most %4 megapixels).")
                .arg(shown(path))
                .arg(size.width())
                .arg(size.height())
                .arg(std::min(WatermarkImage::maxPixels, limitBytes > 0 ? limitBytes / 4 : WatermarkImage::maxPixels)
                     / 1'000'000));
}

// The same for a PNG read without the decoder. Its allocation limit (128 MB by
// default, QT_IMAGEIO_MAXALLOC when set) is asked for, loading the picture
// reader, only when it may refuse the picture, so that pictures are refused
// alike on either way.
void refuseIfTooLarge(const QString& path, QSize size)
{
    constexpr qint64 belowAnyDefaultLimit = qint64(64) * 1024 * 1024;
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels * 4 <= belowAnyDefaultLimit && !qEnvironmentVariableIsSet("QT_IMAGEIO_MAXALLOC"))
        refuseIfTooLarge(path, size, 0);
    else
        refuseIfTooLarge(path, size, pictureReaderFor(path).allocationLimitMegabytes());
}

}  // namespace

// A sound PNG is read here without the picture reader module (and Qt Gui): one
// without transparency is embedded as it is stored (PngImageData.h), one with it
// split into colour and alpha a row at a time (PngAlphaSplit.h). Any doubt (a
// damaged file, interlacing, an orientation) and the decoder reads it. Measured
// on a split of 200 full-page image pages into one file with a 1190 x 1684 RGBA
// picture (bench/interleave.py, 7 rounds in turn, twice, at a load of 11 to 12):
// 0.20 s and 44 MB at the peak when decoded, 0.142 s and 28 MB split here and
// read ahead (OutputFinishing::readPictureAhead); without a watermark 0.10 s and
// 26 MB, qpdf --overlay 0.24 s and 14 MB.
std::shared_ptr<const WatermarkImage::Data> WatermarkImage::pngReadHere(const QString& path, const QByteArray& bytes)
{
    const std::optional<PngChunks> chunks = readPngChunks(bytes);
    if (!chunks)
        return nullptr;
    const QSize size(chunks->width, chunks->height);
    refuseIfTooLarge(path, size);
    auto data = std::make_shared<Data>();
    if (std::optional<PngImageData> png = pngImageDataAsStored(bytes, *chunks)) {
        data->png = true;
        data->colorSpace = png->colours == 3 ? "/DeviceRGB" : "/DeviceGray";
        data->bitsPerComponent = png->bitsPerComponent;
        data->pngColours = png->colours;
        data->palette = std::move(png->palette);
        data->pixels = std::move(png->data);
    } else if (std::optional<PngSplitPicture> split = splitPngColourAndAlpha(bytes, *chunks)) {
        data->pngSplit = true;
        data->colorSpace = split->grey ? "/DeviceGray" : "/DeviceRGB";
        data->pixels = std::move(split->colour);
        data->alpha = std::move(split->alpha);
    } else {
        return nullptr;
    }
    data->width = size.width();
    data->height = size.height();
    data->filter = "/FlateDecode";
    const QSizeF dotsPerMetre = pngResolution(bytes).value_or(QSizeF());
    const QSizeF dpm =
        dotsPerMetre.width() > 0 && dotsPerMetre.height() > 0 ? dotsPerMetre : QSizeF(96 / metresPerInch, 96 / metresPerInch);
    data->points =
        QSizeF(data->width * 72.0 / (dpm.width() * metresPerInch), data->height * 72.0 / (dpm.height() * metresPerInch));
    return data;
}

WatermarkImage WatermarkImage::fromFile(const QString& path)
{
    // The bytes decoded below are the very bytes a JPEG is embedded with.
    QByteArray bytes = readPictureFile(path);
    if (isPng(bytes)) {
        if (std::shared_ptr<const Data> png = pngReadHere(path, bytes)) {
            WatermarkImage result;
            result.d = std::move(png);
            return result;
        }
    }

    // Decoding is the picture reader module's: only a process that decodes a
    // watermark loads it, and Qt Gui with it.
    const picture::Reader& reader = pictureReaderFor(path);
    const std::unique_ptr<picture::Picture> reading = reader.open(bytes);
    if (!reading)
        throw EOutOfMemory();
    const QByteArray format = reading->format();
    if (format.isEmpty())
        throw EOleException(QStringLiteral("The watermark file \"%1\" is not a picture this program can read "
                                           "(PNG, JPEG, BMP, GIF, TIFF or WebP).")
                                .arg(shown(path)));

    const auto refuseIfTooLarge = [&](QSize size) { ::refuseIfTooLarge(path, size, reader.allocationLimitMegabytes()); };
    const QSize announced = reading->announcedSize();
    if (announced.isValid())
        refuseIfTooLarge(announced);

    auto data = std::make_shared<Data>();
    QString decodeError;
    if (!reading->decode(&decodeError))
        throw EOleException(
            QStringLiteral("The watermark picture \"%1\" is damaged or cannot be read (%2).").arg(shown(path), decodeError));
    if ((format == "jpeg" || format == "jpg") && !jpegReachesItsEnd(bytes))
        throw EOleException(QStringLiteral("The watermark picture \"%1\" is damaged or cannot be read (%2).")
                                .arg(shown(path), QStringLiteral("Premature end of JPEG file")));
    const QSize imageSize = reading->size();
    refuseIfTooLarge(imageSize);

    data->width = imageSize.width();
    data->height = imageSize.height();
    data->transformation = reading->transformation();
    JpegHeader jpeg;
    const QSizeF dotsPerMetre = storedDotsPerMetre(bytes, format, *reading, jpeg);
    data->points = QSizeF(data->width * 72.0 / (dotsPerMetre.width() * metresPerInch),
                          data->height * 72.0 / (dotsPerMetre.height() * metresPerInch));
    if (data->transformation & picture::TransformRotate90)
        data->points.transpose();

    if (embedsAsStored(jpeg, imageSize)) {
        data->jpeg = true;
        data->filter = "/DCTDecode";
        data->colorSpace = jpeg.components == 1 ? "/DeviceGray" : jpeg.components == 3 ? "/DeviceRGB" : "/DeviceCMYK";
        data->invertedCmyk = jpeg.components == 4 && jpeg.adobe;
        data->pixels = bufferOf(bytes);
    } else {
        bytes = QByteArray();  // no longer needed
        EncodedSamples samples = encodeSamples(*reading, imageSize);
        data->filter = "/FlateDecode";
        data->colorSpace = samples.gray ? "/DeviceGray" : "/DeviceRGB";
        data->pixels = std::move(samples.colour);
        data->alpha = std::move(samples.alpha);
    }
    WatermarkImage result;
    result.d = std::move(data);
    return result;
}

int WatermarkImage::pixelWidth() const
{
    return d->width;
}
int WatermarkImage::pixelHeight() const
{
    return d->height;
}
QSizeF WatermarkImage::sizeInPoints() const
{
    return d->points;
}
bool WatermarkImage::embedsJpegData() const
{
    return d->jpeg;
}
bool WatermarkImage::embedsPngData() const
{
    return d->png;
}
bool WatermarkImage::splitsPngAlpha() const
{
    return d->pngSplit;
}

UnitSquareMap WatermarkImage::orientation() const
{
    // As Qt turns a picture: mirror and flip first, then a quarter turn clockwise.
    // In the unit square v grows upwards while pixel rows grow downwards.
    UnitSquareMap map;
    if (d->transformation & picture::TransformMirror) {
        map.a = -1;
        map.e = 1;
    }
    if (d->transformation & picture::TransformFlip) {
        map.d = -1;
        map.f = 1;
    }
    if (d->transformation & picture::TransformRotate90) {
        // (u, v) -> (v, 1 - u), after the mirror and flip above
        map = UnitSquareMap{map.b, -map.a, map.d, -map.c, map.f, 1 - map.e};
    }
    return map;
}
bool WatermarkImage::hasSoftMask() const
{
    return d->alpha != nullptr;
}

QPDFObjectHandle WatermarkImage::embedIn(QPDF& doc) const
{
    const auto imageStream = [&](const std::shared_ptr<Buffer>& data, const std::string& filter, const std::string& colorSpace) {
        QPDFObjectHandle stream = QPDFObjectHandle::newStream(&doc);
        stream.replaceStreamData(data, QPDFObjectHandle::newName(filter), QPDFObjectHandle::newNull());
        QPDFObjectHandle dict = stream.getDict();
        dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        dict.replaceKey("/Width", QPDFObjectHandle::newInteger(d->width));
        dict.replaceKey("/Height", QPDFObjectHandle::newInteger(d->height));
        dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(colorSpace));
        dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        return stream;
    };
    QPDFObjectHandle image = imageStream(d->pixels, d->filter, d->colorSpace);
    if (d->png) {
        QPDFObjectHandle dict = image.getDict();
        QPDFObjectHandle parameters = QPDFObjectHandle::newDictionary();
        parameters.replaceKey("/Predictor", QPDFObjectHandle::newInteger(15));
        parameters.replaceKey("/Colors", QPDFObjectHandle::newInteger(d->pngColours));
        parameters.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(d->bitsPerComponent));
        parameters.replaceKey("/Columns", QPDFObjectHandle::newInteger(d->width));
        image.replaceStreamData(d->pixels, QPDFObjectHandle::newName("/FlateDecode"), parameters);
        dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(d->bitsPerComponent));
        if (!d->palette.isEmpty()) {
            QPDFObjectHandle indexed = QPDFObjectHandle::newArray();
            indexed.appendItem(QPDFObjectHandle::newName("/Indexed"));
            indexed.appendItem(QPDFObjectHandle::newName("/DeviceRGB"));
            indexed.appendItem(QPDFObjectHandle::newInteger(d->palette.size() / 3 - 1));
            indexed.appendItem(QPDFObjectHandle::newString(d->palette.toStdString()));
            dict.replaceKey("/ColorSpace", indexed);
        }
    }
    if (d->invertedCmyk)
        image.getDict().replaceKey("/Decode", QPDFObjectHandle::parse("[1 0 1 0 1 0 1 0]"));
    if (d->alpha)
        image.getDict().replaceKey("/SMask", imageStream(d->alpha, "/FlateDecode", "/DeviceGray"));
    return image;
}