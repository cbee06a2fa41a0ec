/*
 * Draws single PDF pages with the external programs pdftoppm and mutool, reads the resulting PGM
 * files back and compares them pixel by pixel. The two public drawing functions share draw() and
 * differ in whether a non-zero exit status is accepted. A failure at any step comes out as a null
 * picture, which differingShare() counts as wholly different and pageDrawnAsItsSource() reports as
 * a fault in words.
 */
#include "support/RenderedPages.h"

#include "support/PdfFixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// With `anyExit`, a reader that finished counts as having drawn whatever its
// exit status: both report errors in a damaged page they still draw.
bool run(const QString& program, const QStringList& arguments, bool anyExit = false)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Waits at most two minutes. The result is also false when the program could not be started;
    // the second wait lets a killed process end before its QProcess is destroyed.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && (anyExit || process.exitCode() == 0);
}

// Reads a binary PGM (P5, 8 bits), as both readers write it.
GreyPicture readPgm(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    int position = 0;
    // Returns the next header field, skipping white space and comments that run from # to the end
    // of the line. "P5\n# x\n200 300\n255\n" gives P5, 200, 300 and 255. At the end of the data it
    // returns an empty field, which toInt() turns into 0, so a header cut short fails the checks
    // below.
    const auto nextField = [&]() -> QByteArray {
        for (;;) {
            while (position < data.size() && QChar::isSpace(static_cast<unsigned char>(data.at(position))))
                ++position;
            if (position < data.size() && data.at(position) == '#') {
                while (position < data.size() && data.at(position) != '\n')
                    ++position;
                continue;
            }
            break;
        }
        const int start = position;
        while (position < data.size() && !QChar::isSpace(static_cast<unsigned char>(data.at(position))))
            ++position;
        return data.mid(start, position - start);
    };
    if (nextField() != "P5")
        return {};
    GreyPicture picture;
    picture.width = nextField().toInt();
    picture.height = nextField().toInt();
    // The fields must be read in file order: width, height, then the greatest grey value.
    if (nextField().toInt() != 255 || picture.isNull())
        return {};
    ++position;  // the one white-space byte before the pixels
    // Widened before multiplying, so large sizes do not overflow int.
    const qsizetype bytes = qsizetype(picture.width) * picture.height;
    if (data.size() - position < bytes)
        return {};
    picture.pixels = data.mid(position, bytes);
    return picture;
}

}  // namespace

namespace {

// A file qpdf cannot open counts -1 pages, so every page number is turned down before a reader
// starts.
GreyPicture draw(const QString& pdf, int page, PageReader reader, int dpi, const QString& password, bool anyExit)
{
    // mutool draws nothing and still succeeds for a page the file does not have.
    if (page < 1 || page > qpdfPageCount(pdf, password))
        return {};
    // The folder is deleted on return, so the picture has to be read into memory before that.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return {};
    const QString number = QString::number(page);
    const QString resolution = QString::number(dpi);
    if (reader == PageReader::Poppler) {
        QStringList arguments{QStringLiteral("-r"), resolution, QStringLiteral("-f"),    number,
                              QStringLiteral("-l"), number,     QStringLiteral("-gray"), QStringLiteral("-singlefile")};
        if (!password.isEmpty())
            arguments << QStringLiteral("-upw") << password;
        // pdftoppm takes a name without its ending and adds .pgm itself; -singlefile keeps the
        // page number out of it. mutool below gets the full file name.
        arguments << pdf << scratch.filePath(QStringLiteral("page"));
        if (!run(QStringLiteral("pdftoppm"), arguments, anyExit))
            return {};
        return readPgm(scratch.filePath(QStringLiteral("page.pgm")));
    }
    const QString out = scratch.filePath(QStringLiteral("page.pgm"));
    QStringList arguments{QStringLiteral("draw"), QStringLiteral("-q"),   QStringLiteral("-r"), resolution,
                          QStringLiteral("-c"),   QStringLiteral("gray"), QStringLiteral("-o"), out};
    if (!password.isEmpty())
        arguments << QStringLiteral("-p") << password;
    arguments << pdf << number;
    if (!run(QStringLiteral("mutool"), arguments, anyExit))
        return {};
    return readPgm(out);
}

}  // namespace

GreyPicture drawPage(const QString& pdf, int page, PageReader reader, int dpi, const QString& password)
{
    return draw(pdf, page, reader, dpi, password, false);
}

GreyPicture drawDamagedPage(const QString& pdf, int page, PageReader reader, int dpi)
{
    return draw(pdf, page, reader, dpi, {}, true);
}

double differingShare(const GreyPicture& a, const GreyPicture& b, int tolerance)
{
    // Turning null pictures away here also keeps the division at the end from having a zero
    // divisor.
    if (a.isNull() || b.isNull() || a.width != b.width || a.height != b.height)
        return 1.0;
    qsizetype differing = 0;
    for (qsizetype i = 0; i < a.pixels.size(); ++i) {
        // Plain char may be signed, which would make grey 200 read as -56. With a tolerance of 32,
        // greys 100 and 132 are alike and 100 and 133 differ.
        const int difference = static_cast<unsigned char>(a.pixels.at(i)) - static_cast<unsigned char>(b.pixels.at(i));
        if (difference > tolerance || difference < -tolerance)
            ++differing;
    }
    return double(differing) / double(a.pixels.size());
}

QString pageDrawnAsItsSource(const QString& output, int outputPage, const QString& source, int sourcePage, double allowedShare,
                             const QString& sourcePassword)
{
    QStringList faults;
    // A fault with one reader does not end the loop, so the message can name both.
    for (const PageReader reader : {PageReader::Poppler, PageReader::Mupdf}) {
        const QString name = reader == PageReader::Poppler ? QStringLiteral("pdftoppm") : QStringLiteral("mutool");
        const GreyPicture drawnOutput = drawPage(output, outputPage, reader);
        // The 24 repeats the default resolution, given only to reach the password argument; both
        // pages must be drawn at the same resolution for their sizes to match.
        const GreyPicture drawnSource = drawPage(source, sourcePage, reader, 24, sourcePassword);
        if (drawnOutput.isNull() || drawnSource.isNull()) {
            faults << QStringLiteral("%1 could not draw %2")
                          .arg(name,
                               drawnOutput.isNull() ? QStringLiteral("the output page") : QStringLiteral("the source page"));
            continue;
        }
        const double share = differingShare(drawnOutput, drawnSource);
        // A share equal to the limit passes: of 200 x 300 = 60000 pixels, 0.005 allows 300.
        if (share > allowedShare)
            faults << QStringLiteral("%1: %2% of the pixels differ (%3x%4 against %5x%6)")
                          .arg(name)
                          .arg(share * 100, 0, 'f', 2)
                          .arg(drawnOutput.width)
                          .arg(drawnOutput.height)
                          .arg(drawnSource.width)
                          .arg(drawnSource.height);
    }
    return faults.join(QStringLiteral("; "));
}

bool pageReadersInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()
           && !QStandardPaths::findExecutable(QStringLiteral("mutool")).isEmpty();
}
