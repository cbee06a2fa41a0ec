// A stream whose data cannot be decoded (here an image's) in a file that lists: the
// jobs carry it over as it is stored, its bytes and filters unchanged, as qpdf's
// own command line does, instead of failing on the decoding that recompression
// would need.

#include "HostileFiles.h"
#include "JobProbe.h"
#include "RobustnessSupport.h"
#include "support/PdfFixtures.h"

#include <QFile>
#include <QImage>

#include <qpdf/QPDF.hh>

#include <gtest/gtest.h>

#include <cctype>

namespace {

struct StoredImage {
    QByteArray raw;
    std::string filter;
};

// The image /Im1 of page `page` (from 1) as stored in the file.
StoredImage imageOfPage(const QString& path, int page)
{
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(QFile::encodeName(path).constData());
    QPDFObjectHandle pageObject = pdf.getAllPages().at(size_t(page - 1));
    QPDFObjectHandle image = pageObject.getKey("/Resources").getKey("/XObject").getKey("/Im1");
    if (!image.isStream())
        return {};
    auto raw = image.getRawStreamData();
    return {QByteArray(reinterpret_cast<const char*>(raw->getBuffer()), qsizetype(raw->getSize())),
            image.getDict().getKey("/Filter").unparse()};
}

// Flate alone is copied without a decoding; the others are decoded to be compressed anew.
const char* const kFilters[] = {"/FlateDecode", "[ /FlateDecode ]", "/LZWDecode", "[ /ASCIIHexDecode /FlateDecode ]"};

class UndecodableStream : public ::testing::TestWithParam<std::tuple<const char*, const char*>> {};

TEST_P(UndecodableStream, IsCarriedOverAsStored)
{
    const QString engine = QString::fromLatin1(std::get<0>(GetParam()));
    const std::string filter = std::get<1>(GetParam());
    WorkFolder work;
    const QString sources = work.folder(QStringLiteral("sources"));
    const QString out = work.folder(QStringLiteral("out"));
    const QString file = makeUndecodableImagePdf(sources + QStringLiteral("damaged.pdf"), filter);
    const QString small = makePdf(sources + QStringLiteral("small.pdf"), 1, QStringLiteral("X"));
    ASSERT_EQ(imageOfPage(file, 1).raw, undecodableImageBytes());
    QImage mark(8, 8, QImage::Format_RGB32);
    mark.fill(Qt::red);
    const QString picture = sources + QStringLiteral("mark.png");
    ASSERT_TRUE(mark.save(picture));

    const ProbeRun inspect = runJobProbe({QStringLiteral("inspect"), engine, file});
    ASSERT_TRUE(inspect.wellBehaved()) << inspect.describe();
    EXPECT_EQ(inspect.pages, 1);

    const QString merged = out + QStringLiteral("merged.pdf");
    const ProbeRun merge = runJobProbe({QStringLiteral("merge"), engine, merged, small, file});
    ASSERT_TRUE(merge.ok() && merge.wellBehaved()) << merge.describe();
    EXPECT_EQ(qpdfPageCount(merged), 2);
    EXPECT_EQ(pageLabels(merged), (QStringList{QStringLiteral("X1"), QStringLiteral("U1")}));
    EXPECT_EQ(imageOfPage(merged, 2).raw, undecodableImageBytes());
    EXPECT_EQ(imageOfPage(merged, 2).filter, filter);

    // With a watermark drawn around the page's content, and read on demand where
    // the run does so.
    const ProbeRun split =
        runJobProbe({QStringLiteral("--watermark"), picture, QStringLiteral("10"), QStringLiteral("10"), QStringLiteral("split"),
                     engine, file, QStringLiteral("1"), out, QStringLiteral("part_")});
    ASSERT_TRUE(split.ok() && split.wellBehaved()) << split.describe();
    const QString part = out + QStringLiteral("part_1.pdf");
    EXPECT_EQ(qpdfPageCount(part), 1);
    EXPECT_EQ(imageOfPage(part, 1).raw, undecodableImageBytes());
    EXPECT_EQ(imageOfPage(part, 1).filter, filter);

    const ProbeRun mix =
        runJobProbe({QStringLiteral("mix"), engine, file, small, QStringLiteral("1"), out, QStringLiteral("mix_")});
    ASSERT_TRUE(mix.ok() && mix.wellBehaved()) << mix.describe();
    EXPECT_EQ(pageLabels(out + QStringLiteral("mix_1.pdf")), (QStringList{QStringLiteral("U1"), QStringLiteral("X1")}));
    EXPECT_EQ(imageOfPage(out + QStringLiteral("mix_1.pdf"), 1).raw, undecodableImageBytes());
    EXPECT_EQ(allEntries(out).filter(QStringLiteral(".tmp")), QStringList());
}

std::string filterName(const ::testing::TestParamInfo<std::tuple<const char*, const char*>>& info)
{
    std::string name = std::string(std::get<0>(info.param)) + "_";
    for (char c : std::string(std::get<1>(info.param)))
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
    if (std::string(std::get<1>(info.param)).front() == '[')
        name += "Array";
    return name;
}

INSTANTIATE_TEST_SUITE_P(Engines, UndecodableStream,
                         ::testing::Combine(::testing::Values("pdfium", "pdfsharp"), ::testing::ValuesIn(kFilters)), filterName);

}  // namespace
