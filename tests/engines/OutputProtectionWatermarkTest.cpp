// Where the watermark lands: rendered with pdftoppm at 72 dpi (one pixel per point,
// the crop box and rotation applied as a viewer does) and checked pixel by pixel.

#include "OutputProtectionTestSupport.h"

#include "base/EngineError.h"
#include "engines/io/AtomicPdfWriter.h"
#include "engines/pdf/OutputProtection.h"

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <set>

using namespace finishing_test;

namespace {

constexpr int X = 30;
constexpr int Y = 50;
constexpr int W = 40;  // the quadrant picture at 72 dpi: 40 x 30 points
constexpr int H = 30;

struct Finished {
    QString path;
    QVector<QImage> pages;
};

// Finishes doc with the quadrant picture at (X, Y), writes it and renders it.
Finished finishAndRender(QPDF& doc, const QTemporaryDir& dir, const QString& name, const QString& picture = QString())
{
    ProtectionSettings settings;
    settings.stampText = defaultStampText(QStringLiteral("Folioweave"));
    settings.watermarkPath =
        picture.isEmpty() ? savePicture(quadrants(W, H), dir.filePath(QStringLiteral("quadrants.png"))) : picture;
    settings.watermarkX = QString::number(X);
    settings.watermarkY = QString::number(Y);
    const OutputFinishing finishing(settings);
    std::exception_ptr failure = finishing.apply(doc);
    EXPECT_FALSE(failure);
    const QString path = dir.filePath(name);
    writePdfAtomically(doc, path, [&](QPDFWriter& writer) { finishing.configureWriter(writer); });
    EXPECT_EQ(qpdfCheck(path), 0) << name.toStdString();
    return {path, renderPages(path, dir.path())};
}

QPDFObjectHandle pageAt(QPDF& doc, int index)
{
    return QPDFPageDocumentHelper(doc).getAllPages().at(size_t(index)).getObjectHandle();
}

QPDFObjectHandle numbers(std::initializer_list<double> values)
{
    auto array = QPDFObjectHandle::newArray();
    for (double v : values)
        array.appendItem(QPDFObjectHandle::newReal(v, 2));
    return array;
}

}  // namespace

TEST(OutputProtectionWatermark, SameDistanceFromTopLeftOnEverySizeAndRotation)
{
    QTemporaryDir dir;
    FixtureSpec fixture;
    fixture.pages = 12;  // every size with every rotation
    fixture.pageSizes = {QSizeF(595, 842), QSizeF(612, 792), QSizeF(300, 200)};
    fixture.rotations = {0, 90, 180, 270};
    auto doc = openPdf(makePdf(dir.filePath(QStringLiteral("in.pdf")), fixture));
    const Finished out = finishAndRender(*doc, dir, QStringLiteral("out.pdf"));
    ASSERT_EQ(out.pages.size(), 12);
    for (int i = 0; i < 12; ++i) {
        const QSizeF size = fixture.pageSizes[i % 3];
        const int rotation = fixture.rotations[i % 4];
        const std::string where = "page " + std::to_string(i + 1) + " rotated " + std::to_string(rotation);
        const bool turned = rotation % 180 != 0;
        EXPECT_EQ(out.pages[i].width(), qRound(turned ? size.height() : size.width())) << where;
        expectQuadrantsAt(out.pages[i], X, Y, W, H, where);
    }
    EXPECT_EQ(pageLabels(out.path), labelRange(QStringLiteral("P"), 1, 12));
}

TEST(OutputProtectionWatermark, FollowsCropBoxesAwayFromTheOrigin)
{
    const struct {
        const char* name;
        QPDFObjectHandle media;
        QPDFObjectHandle crop;  // uninitialised: none
        int rotate;
        int shownWidth;
        int shownHeight;
    } cases[] = {
        {"crop inside A4", numbers({0, 0, 595, 842}), numbers({100, 150, 400, 600}), 0, 300, 450},
        {"media off origin, turned 90", numbers({-200, -100, 400, 700}), {}, 90, 800, 600},
        {"both off origin, turned 180", numbers({50, 60, 650, 860}), numbers({80, 100, 500, 700}), 180, 420, 600},
        {"landscape crop, turned 270", numbers({0, 0, 842, 595}), numbers({20, 30, 700, 500}), 270, 470, 680},
        {"crop reaching beyond the media box", numbers({0, 0, 300, 300}), numbers({-50, -50, 350, 400}), 0, 300, 300},
        {"crop beyond the media box on one side", numbers({0, 0, 300, 300}), numbers({20, -50, 250, 200}), 90, 200, 230},
        {"crop beyond the right edge, turned 180", numbers({0, 0, 300, 300}), numbers({50, 20, 320, 250}), 180, 250, 230},
        {"reversed corners, turned -90", numbers({400, 500, 0, 0}), numbers({350, 450, 50, 20}), -90, 430, 300},
        {"turned 450", numbers({0, 0, 500, 400}), {}, 450, 400, 500},
        {"turned 45, not a right angle: shown upright", numbers({0, 0, 500, 400}), {}, 45, 500, 400},
    };
    QTemporaryDir dir;
    const int count = int(std::size(cases));
    auto doc = openPdf(makePdf(dir.filePath(QStringLiteral("in.pdf")), count));
    for (int i = 0; i < count; ++i) {
        QPDFObjectHandle page = pageAt(*doc, i);
        page.replaceKey("/MediaBox", cases[i].media);
        if (cases[i].crop.isInitialized())
            page.replaceKey("/CropBox", cases[i].crop);
        page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(cases[i].rotate));
    }
    const Finished out = finishAndRender(*doc, dir, QStringLiteral("out.pdf"));
    ASSERT_EQ(out.pages.size(), count);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(out.pages[i].size(), QSize(cases[i].shownWidth, cases[i].shownHeight)) << cases[i].name;
        expectQuadrantsAt(out.pages[i], X, Y, W, H, cases[i].name);
    }
}

TEST(OutputProtectionWatermark, UsesInheritedBoxesRotationAndResources)
{
    QTemporaryDir dir;
    auto doc = openPdf(makePdf(dir.filePath(QStringLiteral("in.pdf")), 3));
    QPDFObjectHandle tree = doc->getRoot().getKey("/Pages");
    QPDFObjectHandle sharedResources = pageAt(*doc, 0).getKey("/Resources");
    tree.replaceKey("/Resources", doc->makeIndirectObject(sharedResources));
    tree.replaceKey("/MediaBox", numbers({0, 0, 500, 700}));
    tree.replaceKey("/CropBox", numbers({40, 60, 460, 640}));
    tree.replaceKey("/Rotate", QPDFObjectHandle::newInteger(90));
    for (int i = 0; i < 3; ++i)
        for (const char* key : {"/Resources", "/MediaBox", "/CropBox", "/Rotate"})
            pageAt(*doc, i).removeKey(key);

    const Finished out = finishAndRender(*doc, dir, QStringLiteral("out.pdf"));
    ASSERT_EQ(out.pages.size(), 3);
    auto result = openPdf(out.path);
    for (int i = 0; i < 3; ++i) {
        const std::string where = "page " + std::to_string(i + 1);
        EXPECT_EQ(out.pages[i].size(), QSize(580, 420)) << where;
        expectQuadrantsAt(out.pages[i], X, Y, W, H, where);
        // The page's text still finds its font through the resources pushed down.
        QPDFObjectHandle resources = pageAt(*result, i).getKey("/Resources");
        EXPECT_TRUE(resources.getKey("/Font").getKey("/F1").isDictionary()) << where;
        EXPECT_TRUE(resources.getKey("/XObject").getKey("/FwWm0").isStream()) << where;
        int dark = 0;
        for (int y = 0; y < out.pages[i].height(); ++y)
            for (int x = 0; x < out.pages[i].width(); ++x)
                dark += qGray(out.pages[i].pixel(x, y)) < 80;
        EXPECT_GT(dark, 50) << where << ": the page's own text is gone";
    }
    EXPECT_EQ(pageLabels(out.path), labelRange(QStringLiteral("P"), 1, 3));
}

TEST(OutputProtectionWatermark, ContentThatLeavesStateBehindCannotMoveIt)
{
    QTemporaryDir dir;
    auto doc = openPdf(makePdf(dir.filePath(QStringLiteral("in.pdf")), 1));
    QPDFPageObjectHelper page(pageAt(*doc, 0));
    // Scaled, shifted and clipped to a corner, without restoring anything.
    page.addPageContents(
        QPDFObjectHandle::newStream(doc.get(), std::string("0.5 0 0 0.5 200 100 cm 0 0 10 10 re W n 1 0 1 rg\n")), false);
    std::vector<QPDFObjectHandle> original = page.getPageContents();
    std::vector<QByteArray> originalData;
    for (auto& stream : original) {
        auto raw = stream.getRawStreamData();
        originalData.emplace_back(reinterpret_cast<const char*>(raw->getBuffer()), qsizetype(raw->getSize()));
    }

    const Finished out = finishAndRender(*doc, dir, QStringLiteral("out.pdf"));
    ASSERT_EQ(out.pages.size(), 1);
    expectQuadrantsAt(out.pages[0], X, Y, W, H, "after unbalanced content");

    // The page's own streams are kept as they were, wrapped in q ... Q.
    std::vector<QPDFObjectHandle> now = QPDFPageObjectHelper(pageAt(*doc, 0)).getPageContents();
    ASSERT_EQ(now.size(), original.size() + 2);
    auto text = [](QPDFObjectHandle stream) {
        auto data = stream.getStreamData();
        return QByteArray(reinterpret_cast<const char*>(data->getBuffer()), qsizetype(data->getSize()));
    };
    EXPECT_EQ(text(now.front()).trimmed(), QByteArray("q"));
    EXPECT_TRUE(text(now.back()).trimmed().startsWith("Q\nq ")) << text(now.back()).toStdString();
    for (size_t i = 0; i < original.size(); ++i) {
        EXPECT_TRUE(now[i + 1].isSameObjectAs(original[i]));
        auto raw = now[i + 1].getRawStreamData();
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(raw->getBuffer()), qsizetype(raw->getSize())), originalData[i]);
    }
}

TEST(OutputProtectionWatermark, PicksAResourceNameThePageDoesNotUse)
{
    QTemporaryDir dir;
    auto doc = openPdf(makePdf(dir.filePath(QStringLiteral("in.pdf")), 2));
    // The page already draws a magenta square of its own under /FwWm0.
    QPDFObjectHandle form = QPDFObjectHandle::newStream(doc.get(), std::string("1 0 1 rg 0 0 50 50 re f\n"));
    form.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    form.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    form.getDict().replaceKey("/BBox", numbers({0, 0, 50, 50}));
    QPDFObjectHandle first = pageAt(*doc, 0);
    QPDFObjectHandle resources = first.getKey("/Resources").shallowCopy();
    resources.replaceKey("/XObject", QPDFObjectHandle::parse("<< >>"));
    resources.getKey("/XObject").replaceKey("/FwWm0", form);
    first.replaceKey("/Resources", resources);
    QPDFPageObjectHelper(first).addPageContents(
        QPDFObjectHandle::newStream(doc.get(), std::string("q 1 0 0 1 400 400 cm /FwWm0 Do Q\n")), false);

    const Finished out = finishAndRender(*doc, dir, QStringLiteral("out.pdf"));
    ASSERT_EQ(out.pages.size(), 2);
    auto result = openPdf(out.path);
    QPDFObjectHandle xobjects = pageAt(*result, 0).getKey("/Resources").getKey("/XObject");
    EXPECT_EQ(xobjects.getKey("/FwWm0").getDict().getKey("/Subtype").getName(), "/Form");
    EXPECT_EQ(xobjects.getKey("/FwWm1").getDict().getKey("/Subtype").getName(), "/Image");
    // The page's own square is where it was (user space 400..450 up from the bottom).
    const QImage& page = out.pages[0];
    EXPECT_TRUE(near(page.pixel(425, 842 - 425), qRgb(255, 0, 255))) << describe(page.pixel(425, 842 - 425));
    for (const auto& probe : {std::pair{X + 10, Y + 7}, std::pair{X + 30, Y + 22}})
        EXPECT_TRUE(colourful(page.pixel(probe.first, probe.second)));
    EXPECT_TRUE(near(page.pixel(X + 10, Y + 7), qRgb(255, 0, 0)));
    expectQuadrantsAt(out.pages[1], X, Y, W, H, "page 2");
}

TEST(OutputProtectionWatermark, OneSharedImageForAllPages)
{
    QTemporaryDir dir;
    FixtureSpec fixture;
    fixture.pages = 5;
    fixture.rotations = {0, 90};
    auto doc = openPdf(makePdf(dir.filePath(QStringLiteral("in.pdf")), fixture));
    QImage translucent = quadrants(W, H).convertToFormat(QImage::Format_ARGB32);
    translucent.setPixel(0, 0, qRgba(255, 0, 0, 128));
    const QString picture = savePicture(translucent, dir.filePath(QStringLiteral("alpha.png")));
    const Finished out = finishAndRender(*doc, dir, QStringLiteral("out.pdf"), picture);
    ASSERT_EQ(out.pages.size(), 5);

    auto result = openPdf(out.path);
    std::set<QPDFObjGen> used;
    for (auto& page : QPDFPageDocumentHelper(*result).getAllPages())
        used.insert(page.getObjectHandle().getKey("/Resources").getKey("/XObject").getKey("/FwWm0").getObjGen());
    EXPECT_EQ(used.size(), 1u);
    int images = 0;
    for (auto& object : result->getAllObjects())
        if (object.isStream() && object.getDict().getKey("/Subtype").isNameAndEquals("/Image"))
            ++images;
    EXPECT_EQ(images, 2) << "the picture and its soft mask, once";
}

TEST(OutputProtectionWatermark, PagelessOutputLoadsNoPicture)
{
    QTemporaryDir dir;
    QPDF doc;
    doc.emptyPDF();
    ProtectionSettings settings;
    settings.stampText = defaultStampText(QStringLiteral("Folioweave"));
    settings.watermarkPath = dir.filePath(QStringLiteral("no such picture.png"));
    settings.watermarkX = QStringLiteral("not a number");
    settings.watermarkY = QString();
    const OutputFinishing finishing(settings);
    EXPECT_FALSE(finishing.apply(doc));
    EXPECT_EQ(doc.getTrailer().getKey("/Info").getKey("/Producer").getUTF8Value(),
              defaultStampText(QStringLiteral("Folioweave")).toStdString());
    for (auto& object : doc.getAllObjects())
        EXPECT_FALSE(object.isStream()) << "nothing was drawn";
}
