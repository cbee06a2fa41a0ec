#include "engines/pdf/Watermark.h"

#include "engines/EngineError.h"
#include "engines/pdf/PictureFile.h"
#include "engines/pdf/PictureReaderLoader.h"

#include <QDir>

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>


// ---------------------------------------------------------------------------
// The picture

namespace {

constexpr double metresPerInch = 0.0254;

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

quint32 bigEndian32(const uchar* p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

quint16 bigEndian16(const uchar* p)
{
    return quint16((p[0] << 8) | p[1]);
}

// Dots per metre (x, y) that a PNG's pHYs chunk stores in metres; none otherwise.
std::optional<QSizeF> pngResolution(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype at = 8;  // after the signature
    while (at + 8 <= size) {
        const quint32 length = bigEndian32(p + at);
        const char* type = bytes.constData() + at + 4;
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0)
            break;  // pHYs must come before the image data
        if (std::memcmp(type, "pHYs", 4) == 0 && length >= 9 && at + 8 + 9 <= size) {
            const uchar* data = p + at + 8;
            if (data[8] != 1)  // unit 1 = metre; 0 = aspect ratio only
                return std::nullopt;
            return QSizeF(bigEndian32(data), bigEndian32(data + 4));
        }
        if (length > quint32(size))
            break;
        at += 12 + qsizetype(length);
    }
    return std::nullopt;
}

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

JpegHeader readJpegHeader(const QByteArray& bytes)
{
    JpegHeader header;
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype size = bytes.size();
    if (size < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return header;
    qsizetype at = 2;
    while (at + 4 <= size) {
        if (p[at] != 0xFF) {
            ++at;  // tolerate stray bytes between segments
            continue;
        }
        const int marker = p[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;  // markers without a length
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA)  // end of image, start of scan
            break;
        const int length = bigEndian16(p + at + 2);
        if (length < 2 || at + 2 + length > size)
            break;
        const uchar* data = p + at + 4;
        const int dataLength = length - 2;
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            if (dataLength >= 6 && !header.frameFound) {
                header.frameFound = true;
                header.frameType = marker;
                header.precision = data[0];
                header.height = bigEndian16(data + 1);
                header.width = bigEndian16(data + 3);
                header.components = data[5];
            }
        } else if (marker == 0xE0 && dataLength >= 12 && std::memcmp(data, "JFIF\0", 5) == 0) {
            const int unit = data[7];
            const double x = bigEndian16(data + 8);
            const double y = bigEndian16(data + 10);
            if (x > 0 && y > 0) {
                if (unit == 1)
                    header.dotsPerMetre = QSizeF(x / metresPerInch, y / metresPerInch);
                else if (unit == 2)
                    header.dotsPerMetre = QSizeF(x * 100, y * 100);
            }
        } else if (marker == 0xEE && dataLength >= 5 && std::memcmp(data, "Adobe", 5) == 0) {
            header.adobe = true;
        }
        at += 2 + length;
    }
    return header;
}

// Whether a JPEG file's data runs to its end-of-image marker, through every scan.
// Qt's reader fills whatever a cut-off file lacks with grey and calls the picture
// read; viewers warn about such data, so it is refused rather than embedded.
bool jpegReachesItsEnd(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype size = bytes.size();
    if (size < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return false;
    qsizetype at = 2;
    while (at + 2 <= size) {
        if (p[at] != 0xFF) {
            ++at;  // stray bytes between segments
            continue;
        }
        const int marker = p[at + 1];
        if (marker == 0xD9)
            return true;
        if (marker == 0xFF || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += marker == 0xFF ? 1 : 2;  // fill byte, or a marker without a length
            continue;
        }
        if (at + 4 > size)
            return false;
        at += 2 + bigEndian16(p + at + 2);
        if (at > size)
            return false;
        if (marker != 0xDA)
            continue;
        // The scan's coded data: it ends at the first marker other than a stuffed
        // zero (FF 00) or a restart marker (FF D0 to FF D7).
        while (at + 1 < size) {
            if (p[at] == 0xFF && p[at + 1] != 0x00 && !(p[at + 1] >= 0xD0 && p[at + 1] <= 0xD7) && p[at + 1] != 0xFF)
                break;
            ++at;
        }
    }
    return false;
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
    FlateEncoder() : sink_("watermark data"), flate_("watermark flate", &sink_, Pl_Flate::a_deflate) {}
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

}  // namespace

struct WatermarkImage::Data {
    int width = 0;
    int height = 0;
    QSizeF points;
    bool jpeg = false;
    std::string filter;             // "/FlateDecode" or "/DCTDecode"
    std::string colorSpace;         // "/DeviceRGB", "/DeviceGray", "/DeviceCMYK"
    bool invertedCmyk = false;      // Adobe CMYK JPEGs store inverted values
    std::shared_ptr<Buffer> pixels; // encoded image data
    std::shared_ptr<Buffer> alpha;  // Flate-encoded soft mask; null when opaque
    unsigned transformation = picture::TransformNone;
};

WatermarkImage WatermarkImage::fromFile(const QString& path)
{
    // The bytes decoded below are the very bytes a JPEG is embedded with.
    QByteArray bytes = readPictureFile(path);

    // Decoding is the picture reader module's: only a process that reads a
    // watermark loads it, and Qt Gui with it.
    const picture::Reader& reader = pictureReaderFor(path);
    const std::unique_ptr<picture::Picture> reading = reader.open(bytes);
    if (!reading)
        throw EOutOfMemory();
    const QByteArray format = reading->format();
    if (format.isEmpty())
        throw EOleException(QStringLiteral("The watermark file \"%1\" is not a picture this program can read "
                                           "(PNG, JPEG, BMP, GIF, TIFF or WebP).").arg(shown(path)));

    const auto refuseIfTooLarge = [&](QSize size) {
        const qint64 pixels = qint64(size.width()) * size.height();
        const qint64 limitBytes = qint64(reader.allocationLimitMegabytes()) * 1024 * 1024;
        if (pixels > maxPixels || (limitBytes > 0 && pixels * 4 > limitBytes))
            throw EOleException(QStringLiteral("The watermark picture \"%1\" is too large (%2 x %3 pixels; at most %4 megapixels).")
                                    .arg(shown(path)).arg(size.width()).arg(size.height())
                                    .arg(std::min(maxPixels, limitBytes > 0 ? limitBytes / 4 : maxPixels) / 1'000'000));
    };
    const QSize announced = reading->announcedSize();
    if (announced.isValid())
        refuseIfTooLarge(announced);

    QString decodeError;
    if (!reading->decode(&decodeError))
        throw EOleException(QStringLiteral("The watermark picture \"%1\" is damaged or cannot be read (%2).")
                                .arg(shown(path), decodeError));
    if ((format == "jpeg" || format == "jpg") && !jpegReachesItsEnd(bytes))
        throw EOleException(QStringLiteral("The watermark picture \"%1\" is damaged or cannot be read (%2).")
                                .arg(shown(path), QStringLiteral("Premature end of JPEG file")));
    const QSize imageSize = reading->size();
    refuseIfTooLarge(imageSize);

    auto data = std::make_shared<Data>();
    data->width = imageSize.width();
    data->height = imageSize.height();
    data->transformation = reading->transformation();

    // The resolution the file stores. Qt gives a picture without one its own default
    // resolution, so PNG and JPEG headers are read directly; for other formats a
    // resolution different from Qt's default counts as stored.
    std::optional<QSizeF> dotsPerMetre;
    JpegHeader jpeg;
    if (format == "png") {
        dotsPerMetre = pngResolution(bytes);
    } else if (format == "jpeg" || format == "jpg") {
        jpeg = readJpegHeader(bytes);
        dotsPerMetre = jpeg.dotsPerMetre;
    } else {
        double x = 0, y = 0;
        if (reading->storedDotsPerMetre(&x, &y))
            dotsPerMetre = QSizeF(x, y);
    }
    if (!dotsPerMetre || dotsPerMetre->width() <= 0 || dotsPerMetre->height() <= 0)
        dotsPerMetre = QSizeF(96 / metresPerInch, 96 / metresPerInch);
    data->points = QSizeF(data->width * 72.0 / (dotsPerMetre->width() * metresPerInch),
                          data->height * 72.0 / (dotsPerMetre->height() * metresPerInch));
    if (data->transformation & picture::TransformRotate90)
        data->points.transpose();

    // Baseline and progressive 8-bit JPEGs go in as they are; anything unusual
    // (12-bit, arithmetic coding, lossless) is re-encoded like any other picture.
    const bool passThrough = jpeg.frameFound && jpeg.precision == 8
        && (jpeg.frameType == 0xC0 || jpeg.frameType == 0xC1 || jpeg.frameType == 0xC2)
        && (jpeg.components == 1 || jpeg.components == 3 || jpeg.components == 4)
        && jpeg.width == imageSize.width() && jpeg.height == imageSize.height();
    if (passThrough) {
        data->jpeg = true;
        data->filter = "/DCTDecode";
        data->colorSpace = jpeg.components == 1 ? "/DeviceGray" : jpeg.components == 3 ? "/DeviceRGB" : "/DeviceCMYK";
        data->invertedCmyk = jpeg.components == 4 && jpeg.adobe;
        data->pixels = bufferOf(bytes);
        WatermarkImage result;
        result.d = std::move(data);
        return result;
    }

    // Everything else: 8-bit samples, Flate-compressed, alpha as a soft mask. The
    // reader converts the samples band by band (a small buffer however large the
    // picture); colour and alpha are compressed side by side.
    bytes = QByteArray();  // no longer needed
    const bool hasAlpha = reading->hasAlpha();
    QString unused;  // only memory can run short here, which EOutOfMemory tells
    if (!reading->prepareRows(&unused))
        throw EOutOfMemory();
    const bool gray = reading->allGray();
    data->filter = "/FlateDecode";
    data->colorSpace = gray ? "/DeviceGray" : "/DeviceRGB";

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
        QString unused;
        const bool complete = reading->rows(format, call, &context, &unused);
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
    data->pixels = colour.finish();
    if (translucent)  // a fully opaque alpha channel needs no mask
        data->alpha = alpha.finish();
    WatermarkImage result;
    result.d = std::move(data);
    return result;
}

int WatermarkImage::pixelWidth() const { return d->width; }
int WatermarkImage::pixelHeight() const { return d->height; }
QSizeF WatermarkImage::sizeInPoints() const { return d->points; }
bool WatermarkImage::embedsJpegData() const { return d->jpeg; }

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
bool WatermarkImage::hasSoftMask() const { return d->alpha != nullptr; }

QPDFObjectHandle WatermarkImage::embedIn(QPDF& doc) const
{
    const auto imageStream = [&](const std::shared_ptr<Buffer>& data, const std::string& filter,
                                 const std::string& colorSpace) {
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
    if (d->invertedCmyk)
        image.getDict().replaceKey("/Decode", QPDFObjectHandle::parse("[1 0 1 0 1 0 1 0]"));
    if (d->alpha)
        image.getDict().replaceKey("/SMask", imageStream(d->alpha, "/FlateDecode", "/DeviceGray"));
    return image;
}

// ---------------------------------------------------------------------------
// Where a page is shown

namespace {

struct Box {
    double left, bottom, right, top;
    bool valid() const { return right > left && top > bottom; }
};

std::optional<Box> boxOf(QPDFObjectHandle value)
{
    if (!value.isRectangle())
        return std::nullopt;
    const auto r = value.getArrayAsRectangle();
    Box box{std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::max(r.llx, r.urx), std::max(r.lly, r.ury)};
    if (!box.valid() || !std::isfinite(box.left) || !std::isfinite(box.right) || !std::isfinite(box.bottom)
        || !std::isfinite(box.top))
        return std::nullopt;
    return box;
}

QByteArray number(double value)
{
    if (std::abs(value) < 0.0005)
        return QByteArrayLiteral("0");
    QByteArray text = QByteArray::number(value, 'f', 3);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text;
}

}  // namespace

PageView PageView::of(QPDFObjectHandle page)
{
    QPDFPageObjectHelper helper(page);
    PageView view;
    // Viewers show a page without a usable media box as US Letter.
    Box media{0, 0, 612, 792};
    if (auto box = boxOf(helper.getAttribute("/MediaBox", false)))
        media = *box;
    Box shown = media;
    if (auto crop = boxOf(helper.getAttribute("/CropBox", false))) {
        const Box clipped{std::max(crop->left, media.left), std::max(crop->bottom, media.bottom),
                          std::min(crop->right, media.right), std::min(crop->top, media.top)};
        if (clipped.valid())
            shown = clipped;
    }
    view.left = shown.left;
    view.bottom = shown.bottom;
    view.right = shown.right;
    view.top = shown.top;

    // As viewers read /Rotate: a multiple of 90, any sign, anything else counts as 0.
    QPDFObjectHandle rotate = helper.getAttribute("/Rotate", false);
    if (rotate.isInteger()) {
        const long long degrees = rotate.getIntValue();
        if (degrees % 90 == 0)
            view.rotation = static_cast<int>(((degrees % 360) + 360) % 360);
    }
    QPDFObjectHandle unit = page.getKey("/UserUnit");
    double userUnit = 0;
    if (unit.getValueAsNumber(userUnit) && userUnit > 0 && std::isfinite(userUnit))
        view.userUnit = userUnit;
    return view;
}

QByteArray PageView::placementMatrix(double x, double y, QSizeF size, const UnitSquareMap& orientation) const
{
    // Screen coordinates (sx to the right, sy downwards from the top-left corner as
    // shown) map to user space according to the clockwise rotation of the page; an
    // image point (u, v) of the unit square lies at sx = x + u*w, sy = y + (1-v)*h.
    const double X = x / userUnit;
    const double Y = y / userUnit;
    const double w = size.width() / userUnit;
    const double h = size.height() / userUnit;
    double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
    switch (rotation) {
    case 90:  // user x = left + sy, user y = bottom + sx
        b = w; c = -h; e = left + Y + h; f = bottom + X;
        break;
    case 180:  // user x = right - sx, user y = bottom + sy
        a = -w; d = -h; e = right - X; f = bottom + Y + h;
        break;
    case 270:  // user x = right - sy, user y = top - sx
        b = -w; c = h; e = right - Y - h; f = top - X;
        break;
    default:  // user x = left + sx, user y = top - sy
        a = w; d = h; e = left + X; f = top - Y - h;
        break;
    }
    // The image's own turn first: (u, v) -> (u', v') -> page.
    const UnitSquareMap& o = orientation;
    const double A = a * o.a + c * o.b;
    const double B = b * o.a + d * o.b;
    const double C = a * o.c + c * o.d;
    const double D = b * o.c + d * o.d;
    const double E = a * o.e + c * o.f + e;
    const double F = b * o.e + d * o.f + f;
    return number(A) + ' ' + number(B) + ' ' + number(C) + ' ' + number(D) + ' ' + number(E) + ' ' + number(F);
}

// ---------------------------------------------------------------------------
// Drawing on pages

WatermarkPlan::WatermarkPlan(QSizeF imageSize, double x, double y, const UnitSquareMap& orientation)
    : size_(imageSize), orientation_(orientation), x_(x), y_(y)
{
}

void WatermarkPlan::addPage(QPDFObjectHandle page)
{
    PagePlan plan;
    plan.page = page;
    QPDFPageObjectHelper helper(page);

    // The page gets resources of its own (inherited ones pushed down), copied at the
    // top level only: the copies' keys are replaced, never their items changed.
    QPDFObjectHandle resources = helper.getAttribute("/Resources", false);
    plan.resources = resources.isDictionary() ? resources.unsafeShallowCopy() : QPDFObjectHandle::newDictionary();
    QPDFObjectHandle xobjects = plan.resources.getKey("/XObject");
    plan.xobjects = xobjects.isDictionary() ? xobjects.unsafeShallowCopy() : QPDFObjectHandle::newDictionary();
    for (int n = 0;; ++n) {
        plan.name = "/FwWm" + std::to_string(n);
        if (!plan.xobjects.hasKey(plan.name))
            break;
    }

    QPDFObjectHandle contents = page.getKey("/Contents");
    if (contents.isStream()) {
        plan.contents.push_back(contents);
    } else if (contents.isArray()) {
        for (int i = 0; i < contents.getArrayNItems(); ++i) {
            QPDFObjectHandle item = contents.getArrayItem(i);
            if (item.isStream())
                plan.contents.push_back(item);
        }
    }

    const QByteArray draw = "q " + PageView::of(page).placementMatrix(x_, y_, size_, orientation_) + " cm "
        + QByteArray::fromStdString(plan.name) + " Do Q\n";
    // The page's own content runs inside q ... Q, so whatever state it leaves
    // behind (a transformation, a clip, colours) cannot move or hide the picture.
    plan.drawing = plan.contents.empty() ? draw : "\nQ\n" + draw;
    pages_.push_back(std::move(plan));
}

void WatermarkPlan::commit(QPDF& doc, QPDFObjectHandle image)
{
    QPDFObjectHandle opening;  // one shared "q" stream
    std::map<QByteArray, QPDFObjectHandle> drawings;  // pages placed alike share their drawing
    for (PagePlan& plan : pages_) {
        plan.xobjects.replaceKey(plan.name, image);
        plan.resources.replaceKey("/XObject", plan.xobjects);
        plan.page.replaceKey("/Resources", plan.resources);

        QPDFObjectHandle contents = QPDFObjectHandle::newArray();
        if (!plan.contents.empty()) {
            if (!opening.isInitialized())
                opening = QPDFObjectHandle::newStream(&doc, std::string("q\n"));
            contents.appendItem(opening);
            for (const QPDFObjectHandle& stream : plan.contents)
                contents.appendItem(stream);
        }
        QPDFObjectHandle& drawing = drawings[plan.drawing];
        if (!drawing.isInitialized())
            drawing = QPDFObjectHandle::newStream(&doc, plan.drawing.toStdString());
        contents.appendItem(drawing);
        plan.page.replaceKey("/Contents", contents);
    }
    pages_.clear();
}
