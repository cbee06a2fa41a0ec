// The document version read without qpdf's per-call regular expression must
// match what qpdf itself reports.

#include "EngineTestSupport.h"
#include "RawPdf.h"
#include "engines/pdf/DocumentVersion.h"

namespace {

struct VersionCase {
    const char* name;
    const char* header;  // replaces "%PDF-1.7"
    const char* catalogExtra;
    int major, minor, extensionLevel;
};
inline void PrintTo(const VersionCase& c, std::ostream* out)
{
    *out << c.name;
}

class DocumentVersionTest : public EngineTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(DocumentVersionTest, MatchesQpdf)
{
    const VersionCase& c = GetParam();
    writeRawPdf(path("v.pdf"), {QStringLiteral("<< /Type /Catalog /Pages 2 0 R %1 >>").arg(c.catalogExtra),
                                QStringLiteral("<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
                                QStringLiteral("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>")});
    QFile file(path("v.pdf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray data = file.readAll();
    file.close();
    data.replace(0, 8, c.header);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
    file.close();

    auto pdf = readPdf(path("v.pdf"));
    const PDFVersion ours = documentVersion(*pdf);
    const PDFVersion qpdfs = pdf->getVersionAsPDFVersion();
    EXPECT_FALSE(ours < qpdfs || qpdfs < ours) << pdf->getPDFVersion();
    EXPECT_FALSE(ours < PDFVersion(c.major, c.minor, c.extensionLevel) || PDFVersion(c.major, c.minor, c.extensionLevel) < ours)
        << pdf->getPDFVersion();
}

INSTANTIATE_TEST_SUITE_P(
    Headers, DocumentVersionTest,
    ::testing::Values(VersionCase{"Pdf14", "%PDF-1.4", "", 1, 4, 0}, VersionCase{"Pdf20", "%PDF-2.0", "", 2, 0, 0},
                      VersionCase{"ExtensionLevel", "%PDF-1.7",
                                  "/Extensions << /ADBE << /BaseVersion /1.7 /ExtensionLevel 8 >> >>", 1, 7, 8},
                      VersionCase{"TwoDigitMinor", "%PDF-1.10", "", 1, 10, 0},
                      VersionCase{"NoMinor", "%PDF-1.", "", 1, 2, 0},  // qpdf reads 1.2 from a header it cannot read,
                      VersionCase{"NotANumber", "%PDF-x.y", "", 1, 2, 0}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
