// The watermark picture as a file: only a regular file within the size limit is
// read, a pipe or a device is refused without being opened, and a picture cut short
// is refused as damaged rather than embedded. Intact JPEG data still goes into the
// output byte for byte.

#include "OutputProtectionTestSupport.h"

#include "base/EngineError.h"
#include "engines/io/AtomicPdfWriter.h"
#include "engines/pdf/OutputProtection.h"
#include "engines/pdf/Watermark.h"
#include "support/PictureFiles.h"

#include <qpdf/QPDFPageDocumentHelper.hh>

using namespace finishing_test;
using namespace picture_files;

namespace {

// Takes picture files through two ways in, WatermarkImage::fromFile alone and a complete finishing
// that also sets an output password, and expects a refusal to read the same from both. Refused
// files come from a shared list and must leave the document's serialised form unchanged. Accepted
// ones are written out encrypted, reopened with the password and compared with the file's bytes on
// each page. The last test takes a file exactly as large as the limit.
ProtectionSettings protectedWithPicture(const QString& picture)
{
    ProtectionSettings settings;
    settings.stampText = defaultStampText(QStringLiteral("Folioweave"));
    settings.outputPdfPassword = QStringLiteral("secret");
    settings.watermarkPath = picture;
    settings.watermarkX = QStringLiteral("20");
    settings.watermarkY = QStringLiteral("30");
    return settings;
}

// A message marked exact is compared whole. For the others only the beginning and the closing ")."
// are fixed, which leaves room for a detail in brackets that may vary.
void expectMessage(const QString& message, const RefusedPicture& c)
{
    if (c.exact)
        EXPECT_EQ(message, c.message);
    else
        EXPECT_TRUE(message.startsWith(c.message) && message.endsWith(QStringLiteral(")."))) << message.toStdString();
}

}  // namespace

TEST(OutputProtectionPictureFile, RefusesPicturesCutShortAndWhatIsNoPlainFileWithoutChangingTheDocument)
{
    QTemporaryDir dir;
    // Filled in by makeRefusedPictures but owned by the test, because the pipe has to exist
    // through the whole loop and is asked at the end whether it was opened.
    std::unique_ptr<WatchedPipe> pipe;
    const std::vector<RefusedPicture> cases = makeRefusedPictures(dir.path(), pipe);
    ASSERT_TRUE(pipe->made());
    const QString input = makePdf(dir.filePath(QStringLiteral("in.pdf")), 2);
    for (const RefusedPicture& c : cases) {
        SCOPED_TRACE(c.name);
        // A case without a path would be refused for the wrong reason, so it stops the test.
        ASSERT_FALSE(c.path.isEmpty());
        try {
            WatermarkImage::fromFile(c.path);
            ADD_FAILURE() << "accepted";
        } catch (const EOleException& e) {
            expectMessage(e.message(), c);
        }

        // The finishing with a password set fails the same way and changes nothing.
        auto doc = openPdf(input);
        const QByteArray before = serialised(*doc);
        const OutputFinishing finishing(protectedWithPicture(c.path));
        const std::exception_ptr failure = finishing.apply(*doc);
        // Rethrowing an empty exception pointer is undefined, so an unexpected success is recorded
        // and the loop moves on to the next case.
        if (!failure) {
            ADD_FAILURE() << "finished with the picture";
            continue;
        }
        try {
            std::rethrow_exception(failure);
        } catch (const FolioweaveError& e) {
            EXPECT_EQ(e.className(), QStringLiteral("EOleException"));
            expectMessage(e.message(), c);
        }
        EXPECT_EQ(serialised(*doc), before);
    }
    // Asked after both ways in have tried the pipe. Opening a pipe for reading can block until a
    // writer appears, so it has to be recognised without opening it.
    EXPECT_FALSE(pipe->opened()) << "the pipe was opened";
}

TEST(OutputProtectionPictureFile, IntactJpegDataIsEmbeddedUnchanged)
{
    QTemporaryDir dir;
    const QByteArray jpeg = jpegBytes();
    const QString plain = writeFile(dir.filePath(QStringLiteral("plain.jpg")), jpeg);
    const QString link = dir.filePath(QStringLiteral("link.jpg"));
    ASSERT_TRUE(QFile::link(plain, link));
    // Bytes behind the end marker are no damage and must be carried along, so the comparison below
    // includes the trailer. A link counts as the regular file it leads to.
    const struct {
        const char* name;
        QString path;
    } cases[] = {
        {"baseline", plain},
        {"progressive", writeFile(dir.filePath(QStringLiteral("progressive.jpg")), jpegBytes(true))},
        {"bytes after its end marker", writeFile(dir.filePath(QStringLiteral("trailer.jpg")), jpeg + "camera trailer")},
        {"through a link", link},
    };
    const QString input = makePdf(dir.filePath(QStringLiteral("in.pdf")), 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.path.isEmpty());
        const QString output = dir.filePath(QStringLiteral("%1.pdf").arg(QLatin1String(c.name)));
        auto doc = openPdf(input);
        const OutputFinishing finishing(protectedWithPicture(c.path));
        ASSERT_FALSE(finishing.apply(*doc));
        writePdfAtomically(*doc, output, [&](QPDFWriter& writer) { finishing.configureWriter(writer); });

        auto written = openPdf(output, QStringLiteral("secret"));
        ASSERT_TRUE(written->isEncrypted());
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*written).getAllPages()) {
            QPDFObjectHandle image = page.getObjectHandle().getKey("/Resources").getKey("/XObject").getKey("/FwWm0");
            ASSERT_TRUE(image.isStream());
            EXPECT_EQ(image.getDict().getKey("/Filter").getName(), "/DCTDecode");
            const auto raw = image.getRawStreamData();
            // qpdf decrypts raw stream data but leaves the JPEG filter alone, so the bytes can be
            // compared with the file even though the output is encrypted.
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(raw->getBuffer()), qsizetype(raw->getSize())), fileBytes(c.path));
        }
        EXPECT_EQ(qpdfCheck(output, QStringLiteral("secret")), 0);
    }
}

TEST(OutputProtectionPictureFile, AFileOfTheSizeLimitIsStillRead)
{
    QTemporaryDir dir;
    // The size is exactly maxPictureFileBytes, so the limit itself must still be allowed. The JPEG
    // takes up only part of that length, and what lies behind it must not count as damage.
    const QString path = sparseFile(dir.filePath(QStringLiteral("limit.jpg")), jpegBytes(), maxPictureFileBytes);
    ASSERT_FALSE(path.isEmpty());
    const WatermarkImage image = WatermarkImage::fromFile(path);
    EXPECT_TRUE(image.embedsJpegData());
    // The width shows that the picture was recognised properly and not just let through by the
    // size check.
    EXPECT_EQ(image.pixelWidth(), detailedPicture().width());
}
