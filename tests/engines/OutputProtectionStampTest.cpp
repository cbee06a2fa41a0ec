// The stamp, the dates and the output password of every output, and the
// standalone protectOutputFile.

#include "OutputProtectionTestSupport.h"

#include "FolioweaveBuild.h"
#include "base/EngineError.h"
#include "base/IntConversion.h"
#include "engines/io/AtomicPdfWriter.h"
#include "engines/pdf/OutputProtection.h"
#include "engines/pdf/PdfDate.h"
#include "engines/pdf/Watermark.h"
#include "engines/facades/OutputFileProtection.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <qpdf/QPDFExc.hh>

#include <ctime>

using namespace finishing_test;

namespace {

ProtectionSettings plainSettings()
{
    ProtectionSettings settings;
    settings.stampText = defaultStampText(QStringLiteral("Folioweave"));
    return settings;
}

void finishAndWrite(QPDF& doc, const QString& path, const ProtectionSettings& settings)
{
    const OutputFinishing finishing(settings);
    std::exception_ptr failure = finishing.apply(doc);
    writePdfAtomically(doc, path, [&](QPDFWriter& writer) {
        if (!failure)
            finishing.configureWriter(writer);
    });
    if (failure)
        std::rethrow_exception(failure);
}

// "CreationDate:   2026-12-20T21:30:00+01" as pdfinfo -isodates prints it.
QDateTime pdfinfoDate(const QString& pdfinfoOutput, const QString& key)
{
    const QRegularExpression line(QStringLiteral("^%1:\\s+(\\S+)\\s*$").arg(key), QRegularExpression::MultilineOption);
    const auto match = line.match(pdfinfoOutput);
    if (!match.hasMatch())
        return {};
    QString text = match.captured(1);
    if (QRegularExpression(QStringLiteral("[+-]\\d\\d$")).match(text).hasMatch())
        text += QStringLiteral(":00");
    return QDateTime::fromString(text, Qt::ISODate);
}

QString expectedOffsetText()
{
    const int minutes = QDateTime::currentDateTime().offsetFromUtc() / 60;
    return QStringLiteral("%1%2'%3'")
        .arg(minutes < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(std::abs(minutes) / 60, 2, 10, QLatin1Char('0'))
        .arg(std::abs(minutes) % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

TEST(OutputProtectionPositionText, ConvertsLikeTheFieldsAlwaysWere)
{
    const struct {
        const char* text;
        int value;
    } accepted[] = {{"0", 0},
                    {"50", 50},
                    {" 12", 12},
                    {"   7", 7},
                    {"+7", 7},
                    {"-3", -3},
                    {" -40", -40},
                    {"007", 7},
                    {"2147483647", 2147483647},
                    {"-2147483648", -2147483647 - 1}};
    for (const auto& c : accepted)
        EXPECT_EQ(StrToInt(QString::fromLatin1(c.text)), c.value) << c.text;

    const char* refused[] = {"",        " ", "abc", "12 ", "1 2",  "1.5",        "0x10",        "$10",
                             "+",       "-", "+-1", "12a", "\t12", "2147483648", "-2147483649", "99999999999999999999",
                             "\xd9\xa3"};
    for (const char* text : refused) {
        const QString input = QString::fromUtf8(text);
        try {
            StrToInt(input);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("'%1' is not a valid integer value").arg(input));
            EXPECT_EQ(e.className(), QStringLiteral("EConvertError"));
        }
    }
}

TEST(OutputProtectionDate, WritesLocalTimeWithItsOffset)
{
    const QDate day(2026, 12, 20);
    const QTime time(21, 30, 5);
    const struct {
        int offsetSeconds;
        const char* expected;
    } cases[] = {{3600, "D:20261220213005+01'00'"},
                 {0, "D:20261220213005+00'00'"},
                 {-5 * 3600 - 1800, "D:20261220213005-05'30'"},
                 {5 * 3600 + 45 * 60, "D:20261220213005+05'45'"},
                 {-12 * 3600, "D:20261220213005-12'00'"}};
    for (const auto& c : cases)
        EXPECT_EQ(pdfDate(QDateTime(day, time, QTimeZone(c.offsetSeconds))), QString::fromLatin1(c.expected));
    EXPECT_TRUE(currentPdfDate().endsWith(expectedOffsetText()));
}

TEST(OutputProtectionDate, FollowsTheLocalZone)
{
    // POSIX zone strings count hours west of UTC: "-5:30" is UTC+05:30.
    const QByteArray saved = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    const struct {
        const char* zone;
        const char* suffix;
    } zones[] = {{"FWA-5:30", "+05'30'"}, {"FWB+3", "-03'00'"}, {"UTC0", "+00'00'"}};
    for (const auto& z : zones) {
        qputenv("TZ", z.zone);
        tzset();
        QTemporaryDir dir;
        auto doc = openPdf(makePdf(dir.filePath(QStringLiteral("in.pdf")), 1));
        EXPECT_FALSE(OutputFinishing(plainSettings()).apply(*doc));
        QPDFObjectHandle info = doc->getTrailer().getKey("/Info");
        for (const char* key : {"/CreationDate", "/ModDate"})
            EXPECT_TRUE(QString::fromStdString(info.getKey(key).getUTF8Value()).endsWith(QLatin1String(z.suffix)))
                << z.zone << " " << key << " " << info.getKey(key).getUTF8Value();
    }
    if (hadZone)
        qputenv("TZ", saved);
    else
        qunsetenv("TZ");
    tzset();
}

TEST(OutputProtectionStamp, ProducerAndBothDatesAreWrittenOtherEntriesKept)
{
    QTemporaryDir dir;
    const QString input = makePdf(dir.filePath(QStringLiteral("in.pdf")), 2);
    auto doc = openPdf(input);
    doc->getTrailer().replaceKey(
        "/Info", doc->makeIndirectObject(QPDFObjectHandle::parse("<< /Title (Kept title) /Author (Someone) /Producer (old) "
                                                                 "/CreationDate (D:19990101000000Z) >>")));
    const QString output = dir.filePath(QStringLiteral("out.pdf"));
    ASSERT_NO_THROW(finishAndWrite(*doc, output, plainSettings()));

    auto result = openPdf(output);
    QPDFObjectHandle info = result->getTrailer().getKey("/Info");
    ASSERT_TRUE(info.isDictionary());
    const std::string stamp = "Folioweave (" FOLIOWEAVE_WEB_HOST ")";
    EXPECT_EQ(info.getKey("/Producer").getUTF8Value(), stamp);
    EXPECT_EQ(defaultStampText(QStringLiteral("Folioweave")).toStdString(), stamp);
    EXPECT_EQ(info.getKey("/Title").getUTF8Value(), "Kept title");
    EXPECT_EQ(info.getKey("/Author").getUTF8Value(), "Someone");

    const QRegularExpression form(QStringLiteral("^D:\\d{14}[+-]\\d\\d'\\d\\d'$"));
    for (const char* key : {"/CreationDate", "/ModDate"}) {
        const QString value = QString::fromStdString(info.getKey(key).getUTF8Value());
        EXPECT_TRUE(form.match(value).hasMatch()) << key << " = " << value.toStdString();
        EXPECT_TRUE(value.endsWith(expectedOffsetText())) << value.toStdString();
    }

    // An independent reader of PDF dates agrees that both are now.
    const ProcessResult pdfinfo = run(QStringLiteral("pdfinfo"), {QStringLiteral("-isodates"), output});
    ASSERT_EQ(pdfinfo.exitCode, 0) << pdfinfo.output.toStdString();
    EXPECT_TRUE(pdfinfo.output.contains(
        QRegularExpression(QStringLiteral("^Producer:\\s+%1$").arg(QRegularExpression::escape(QString::fromStdString(stamp))),
                           QRegularExpression::MultilineOption)))
        << pdfinfo.output.toStdString();
    const QDateTime now = QDateTime::currentDateTime();
    for (const QString& key : {QStringLiteral("CreationDate"), QStringLiteral("ModDate")}) {
        const QDateTime shown = pdfinfoDate(pdfinfo.output, key);
        ASSERT_TRUE(shown.isValid()) << key.toStdString() << " in " << pdfinfo.output.toStdString();
        EXPECT_LE(std::abs(shown.secsTo(now)), 60) << key.toStdString();
        EXPECT_EQ(shown.offsetFromUtc(), now.offsetFromUtc()) << key.toStdString();
    }
    EXPECT_EQ(pageLabels(output), labelRange(QStringLiteral("P"), 1, 2));
    EXPECT_EQ(qpdfCheck(output), 0);
}

TEST(OutputProtectionStamp, CreatesTheInformationWhenThereIsNone)
{
    QTemporaryDir dir;
    auto doc = openPdf(makePdf(dir.filePath(QStringLiteral("in.pdf")), 1));
    doc->getTrailer().removeKey("/Info");
    const QString output = dir.filePath(QStringLiteral("out.pdf"));
    ProtectionSettings settings;  // no stamp text given: the program's own
    ASSERT_NO_THROW(finishAndWrite(*doc, output, settings));
    auto result = openPdf(output);
    QPDFObjectHandle info = result->getTrailer().getKey("/Info");
    ASSERT_TRUE(info.isDictionary());
    EXPECT_EQ(info.getKey("/Producer").getUTF8Value(), "Folioweave (" FOLIOWEAVE_WEB_HOST ")");
    EXPECT_TRUE(info.getKey("/CreationDate").isString());
    EXPECT_TRUE(info.getKey("/ModDate").isString());
    EXPECT_FALSE(result->isEncrypted());
}

TEST(OutputProtectionPassword, OutputOpensOnlyWithThePasswordAes256)
{
    const QString passwords[] = {QStringLiteral("s3cret"), QStringLiteral("pässwört mit Leerzeichen")};
    for (const QString& password : passwords) {
        SCOPED_TRACE(password.toStdString());
        QTemporaryDir dir;
        auto doc = openPdf(makePdf(dir.filePath(QStringLiteral("in.pdf")), 3));
        ProtectionSettings settings = plainSettings();
        settings.outputPdfPassword = password;
        const QString output = dir.filePath(QStringLiteral("out.pdf"));
        ASSERT_NO_THROW(finishAndWrite(*doc, output, settings));

        try {
            openPdf(output);
            ADD_FAILURE() << "opened without the password";
        } catch (const QPDFExc& e) {
            EXPECT_EQ(e.getErrorCode(), qpdf_e_password);
        }
        EXPECT_EQ(qpdfPageCount(output, QStringLiteral("wrong")), -1);
        auto opened = openPdf(output, password);
        int R = 0;
        int P = 0;
        ASSERT_TRUE(opened->isEncrypted(R, P));
        EXPECT_EQ(R, 6);  // AES-256
        EXPECT_TRUE(opened->allowAccessibility());
        EXPECT_TRUE(opened->allowExtractAll());
        EXPECT_TRUE(opened->allowPrintHighRes());
        EXPECT_TRUE(opened->allowModifyAll());
        EXPECT_EQ(pageLabels(output, password), labelRange(QStringLiteral("P"), 1, 3));
        // The stamp is readable once opened.
        EXPECT_EQ(opened->getTrailer().getKey("/Info").getKey("/Producer").getUTF8Value(),
                  "Folioweave (" FOLIOWEAVE_WEB_HOST ")");
        EXPECT_EQ(qpdfCheck(output, password), 0);

        // 1: pdfinfo could not open the file (a crash or a hang reads -1).
        EXPECT_EQ(run(QStringLiteral("pdfinfo"), {output}).exitCode, 1);
        EXPECT_EQ(run(QStringLiteral("pdfinfo"), {QStringLiteral("-upw"), QStringLiteral("wrong"), output}).exitCode, 1);
        EXPECT_EQ(run(QStringLiteral("pdfinfo"), {QStringLiteral("-upw"), password, output}).exitCode, 0);
        EXPECT_EQ(run(QStringLiteral("pdfinfo"), {QStringLiteral("-opw"), password, output}).exitCode, 0);
    }
}

TEST(OutputProtectionFile, FinishesTheFileInPlace)
{
    QTemporaryDir dir;
    const QString path = makePdf(dir.filePath(QStringLiteral("out.pdf")), 2);
    ProtectionSettings settings = plainSettings();
    settings.outputPdfPassword = QStringLiteral("pw");
    settings.watermarkPath = savePicture(quadrants(20, 10), dir.filePath(QStringLiteral("wm.png")));
    settings.watermarkX = QStringLiteral("50");
    settings.watermarkY = QStringLiteral("50");
    ASSERT_NO_THROW(protectOutputFile(path, settings));

    EXPECT_EQ(qpdfPageCount(path), -1);
    EXPECT_EQ(pageLabels(path, QStringLiteral("pw")), labelRange(QStringLiteral("P"), 1, 2));
    EXPECT_EQ(qpdfCheck(path, QStringLiteral("pw")), 0);
    const QVector<QImage> pages = renderPages(path, dir.path(), QStringLiteral("pw"));
    ASSERT_EQ(pages.size(), 2);
    for (int i = 0; i < pages.size(); ++i)
        expectQuadrantsAt(pages[i], 50, 50, 20, 10, "page " + std::to_string(i + 1));
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.pdf*")}, QDir::Files), QStringList{QStringLiteral("out.pdf")})
        << "no temporary file left behind";
}

TEST(OutputProtectionFile, FailuresLeaveTheFileExactlyAsItWas)
{
    QTemporaryDir dir;
    const QString picture = savePicture(quadrants(20, 10), dir.filePath(QStringLiteral("wm.png")));
    const struct {
        const char* name;
        QString watermarkPath;
        const char* x;
        const char* y;
        const char* errorClass;
        QString messagePart;
    } cases[] = {
        {"missing picture", dir.filePath(QStringLiteral("gone.png")), "10", "10", "EOleException", QStringLiteral("gone.png")},
        {"empty position", picture, "", "10", "EConvertError", QStringLiteral("'' is not a valid integer value")},
        {"text position", picture, "10", "ten", "EConvertError", QStringLiteral("'ten' is not a valid integer value")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = makePdf(dir.filePath(QStringLiteral("out.pdf")), 3);
        const QByteArray before = fileBytes(path);
        ProtectionSettings settings = plainSettings();
        settings.outputPdfPassword = QStringLiteral("pw");
        settings.watermarkPath = c.watermarkPath;
        settings.watermarkX = QString::fromLatin1(c.x);
        settings.watermarkY = QString::fromLatin1(c.y);
        try {
            protectOutputFile(path, settings);
            ADD_FAILURE() << "no error";
        } catch (const FolioweaveError& e) {
            EXPECT_EQ(e.className(), QString::fromLatin1(c.errorClass));
            EXPECT_TRUE(e.message().contains(c.messagePart)) << e.message().toStdString();
        }
        EXPECT_EQ(fileBytes(path), before);
    }
}

TEST(OutputProtectionFile, RefusesFilesItCannotOpen)
{
    QTemporaryDir dir;
    FixtureSpec locked;
    locked.pages = 2;
    locked.encryption = FixtureEncryption::Aes256;
    locked.userPassword = QStringLiteral("user");
    locked.ownerPassword = QStringLiteral("owner");
    const QString lockedPath = makePdf(dir.filePath(QStringLiteral("locked.pdf")), locked);
    const QByteArray lockedBefore = fileBytes(lockedPath);
    QFile damaged(dir.filePath(QStringLiteral("damaged.pdf")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("this is not a PDF file at all");
    damaged.close();

    try {
        protectOutputFile(lockedPath, plainSettings());
        ADD_FAILURE() << "opened a protected file without its password";
    } catch (const EOleException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("A password is required to open the PDF document"));
    }
    EXPECT_EQ(fileBytes(lockedPath), lockedBefore);
    EXPECT_THROW(protectOutputFile(dir.filePath(QStringLiteral("missing.pdf")), plainSettings()), EOleException);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing.pdf"))));
    EXPECT_THROW(protectOutputFile(damaged.fileName(), plainSettings()), EOleException);
    EXPECT_EQ(fileBytes(damaged.fileName()), QByteArray("this is not a PDF file at all"));
}
