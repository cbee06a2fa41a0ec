#pragma once

// Helpers shared by the finishing tests: pictures written with QImage, documents
// read and serialised with qpdf, pages rendered with pdftoppm.

#include "engines/io/AtomicPdfWriter.h"
#include "engines/pdf/OutputProtection.h"
#include "support/PdfFixtures.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QtEndian>

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <gtest/gtest.h>

#include <memory>

namespace finishing_test {

inline std::unique_ptr<QPDF> openPdf(const QString& path, const QString& password = QString())
{
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    const std::string pw = password.toStdString();
    pdf->processFile(QFile::encodeName(path).constData(), password.isEmpty() ? nullptr : pw.c_str());
    return pdf;
}

// The bytes qpdf would write for doc, with a fixed /ID: equal bytes, equal document.
inline QByteArray serialised(QPDF& doc)
{
    QPDFWriter writer(doc);
    writer.setOutputMemory();
    writer.setStaticID(true);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), static_cast<qsizetype>(buffer->getSize()));
}

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline void setResolution(QImage& image, double dpi)
{
    const int dotsPerMetre = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
}

// w x h pixels: red top-left, green top-right, blue bottom-left, yellow bottom-right,
// so the rendered result shows both where the picture is and which way up.
inline QImage quadrants(int w, int h, double dpi = 72)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool right = x >= w / 2;
            const bool bottom = y >= h / 2;
            image.setPixel(x, y,
                           !bottom ? (right ? qRgb(0, 255, 0) : qRgb(255, 0, 0)) : (right ? qRgb(255, 255, 0) : qRgb(0, 0, 255)));
        }
    setResolution(image, dpi);
    return image;
}

inline QString savePicture(const QImage& image, const QString& path, const char* format = nullptr, int quality = -1)
{
    EXPECT_TRUE(image.save(path, format, quality)) << path.toStdString();
    return path;
}

// Removes the pHYs chunk from a PNG file: a picture that stores no resolution.
inline void stripPngResolution(const QString& path)
{
    QByteArray bytes = fileBytes(path);
    qsizetype at = 8;
    while (at + 8 <= bytes.size()) {
        const auto* p = reinterpret_cast<const uchar*>(bytes.constData() + at);
        const qsizetype length = (qsizetype(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
        if (bytes.mid(at + 4, 4) == "pHYs") {
            bytes.remove(at, 12 + length);
            break;
        }
        at += 12 + length;
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

struct ProcessResult {
    int exitCode = -1;
    QString output;
};

inline ProcessResult run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000)) {
        process.kill();  // a tool that does not finish gives no verdict: -1
        process.waitForFinished(5000);
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAll())};
}

// Every page as a viewer shows it (crop box, rotation) at 72 dpi: one pixel per point.
inline QVector<QImage> renderPages(const QString& pdfPath, const QString& workDir, const QString& password = QString())
{
    const QString folder = workDir + QStringLiteral("/render-") + QFileInfo(pdfPath).completeBaseName();
    QDir().mkpath(folder);
    QStringList arguments{QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"), QStringLiteral("-cropbox")};
    if (!password.isEmpty())
        arguments << QStringLiteral("-upw") << password;
    arguments << pdfPath << folder + QStringLiteral("/page");
    const ProcessResult result = run(QStringLiteral("pdftoppm"), arguments);
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    QVector<QImage> pages;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("page-*.png")}, QDir::Files, QDir::Name))
        pages << QImage(folder + QLatin1Char('/') + name).convertToFormat(QImage::Format_RGB32);
    return pages;
}

inline bool colourful(QRgb pixel)
{
    const int high = std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)});
    const int low = std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)});
    return high - low > 100;
}

inline bool near(QRgb pixel, QRgb expected, int tolerance = 40)
{
    return std::abs(qRed(pixel) - qRed(expected)) <= tolerance && std::abs(qGreen(pixel) - qGreen(expected)) <= tolerance
           && std::abs(qBlue(pixel) - qBlue(expected)) <= tolerance;
}

inline std::string describe(QRgb pixel)
{
    return QStringLiteral("rgb(%1,%2,%3)").arg(qRed(pixel)).arg(qGreen(pixel)).arg(qBlue(pixel)).toStdString();
}

// Checks that the quadrant picture of size (w, h) sits upright with its top-left
// corner at (x, y) of the rendered page, and that no coloured pixel lies elsewhere.
inline void expectQuadrantsAt(const QImage& page, int x, int y, int w, int h, const std::string& where)
{
    ASSERT_FALSE(page.isNull()) << where;
    const struct {
        double fx, fy;
        QRgb colour;
        const char* name;
    } probes[] = {{0.25, 0.25, qRgb(255, 0, 0), "top-left red"},
                  {0.75, 0.25, qRgb(0, 255, 0), "top-right green"},
                  {0.25, 0.75, qRgb(0, 0, 255), "bottom-left blue"},
                  {0.75, 0.75, qRgb(255, 255, 0), "bottom-right yellow"}};
    for (const auto& probe : probes) {
        const int px = x + int(probe.fx * w);
        const int py = y + int(probe.fy * h);
        ASSERT_TRUE(page.valid(px, py)) << where << ": " << probe.name << " outside the page";
        EXPECT_TRUE(near(page.pixel(px, py), probe.colour))
            << where << ": " << probe.name << " expected at (" << px << "," << py << "), found " << describe(page.pixel(px, py));
    }
    const QRect allowed(x - 1, y - 1, w + 2, h + 2);
    int inside = 0;
    int outside = 0;
    for (int py = 0; py < page.height(); ++py)
        for (int px = 0; px < page.width(); ++px)
            if (colourful(page.pixel(px, py)))
                ++(allowed.contains(px, py) ? inside : outside);
    EXPECT_EQ(outside, 0) << where << ": coloured pixels away from the watermark";
    EXPECT_GE(inside, w * h * 9 / 10) << where << ": watermark smaller than expected";
}

// A PNG chunk as the format stores it: length, type, data, and the CRC-32 of type
// and data (written here, so that tests can build what Qt does not write).
inline quint32 pngCrc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        crc ^= static_cast<unsigned char>(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

inline QByteArray bigEndian32(quint32 value)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(value, out.data());
    return out;
}

inline QByteArray pngChunk(const char* type, const QByteArray& data)
{
    const QByteArray body = QByteArray(type, 4) + data;
    return bigEndian32(quint32(data.size())) + body + bigEndian32(pngCrc32(body));
}

// `input` finished with the default stamp and `picture` as the watermark at (30, 40),
// written to `output`.
inline QString finishWithWatermarkAt30x40(const QString& input, const QString& output, const QString& picture)
{
    ProtectionSettings settings;
    settings.stampText = defaultStampText(QStringLiteral("Folioweave"));
    settings.watermarkPath = picture;
    settings.watermarkX = QStringLiteral("30");
    settings.watermarkY = QStringLiteral("40");
    auto doc = openPdf(input);
    const OutputFinishing finishing(settings);
    if (std::exception_ptr failure = finishing.apply(*doc))
        std::rethrow_exception(failure);
    writePdfAtomically(*doc, output, [&](QPDFWriter& writer) { finishing.configureWriter(writer); });
    return output;
}

}  // namespace finishing_test
