// The copier of pages from another document: what it builds is written exactly as
// what qpdf's own copy builds, the stream data outlives the source document (read
// by qpdf's copy or from the file), and the source is left as it was.

#include "engines/pdf/ForeignCopyDepth.h"
#include "engines/pdf/ForeignObjectCopy.h"
#include "engines/pdf/SharedScalars.h"

#include "WrittenInMemory.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Three pages sharing a font that a form on page 1 uses too; page 1 links to pages
// 2 and 3 by their objects, page 2 back to page 1; a loop of two dictionaries, an
// indirect number, a reference to no object, a colour space through an indirect
// array, and pages whose /Parent leads into the tree.
void writeSource(const std::string& path)
{
    QPDF pdf;
    pdf.emptyPDF();
    auto fontFile = pdf.newStream("font program bytes");
    fontFile.getDict().replaceKey("/Length1", QPDFObjectHandle::newInteger(18));
    auto descriptor = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /FontDescriptor /FontName /Sample /Flags 32 /FontBBox [ 0 -200 1000 900 ] >>"));
    descriptor.replaceKey("/FontFile2", fontFile);
    auto font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /TrueType /BaseFont /Sample /FirstChar 32 /LastChar 34 /Widths [ 250 333 408 ] >>"));
    font.replaceKey("/FontDescriptor", descriptor);
    auto icc = pdf.newStream(std::string(64, 'c'));
    icc.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(3));
    auto colourSpace = pdf.makeIndirectObject(QPDFObjectHandle::newArray());
    colourSpace.appendItem(QPDFObjectHandle::newName("/ICCBased"));
    colourSpace.appendItem(icc);
    auto form = pdf.newStream("BT /F1 12 Tf (in the form) Tj ET");
    form.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    form.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    // Its box and resources are objects of their own, which the stream refers to.
    form.getDict().replaceKey("/BBox", pdf.makeIndirectObject(QPDFObjectHandle::parse("[ 0 0 100 100 ]")));
    auto formResources = QPDFObjectHandle::newDictionary();
    formResources.replaceKey("/Font", QPDFObjectHandle::newDictionary());
    formResources.getKey("/Font").replaceKey("/F1", font);
    form.getDict().replaceKey("/Resources", pdf.makeIndirectObject(formResources));
    auto rotation = pdf.makeIndirectObject(QPDFObjectHandle::newInteger(0));
    auto first = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Name (first) >>"));
    auto second = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Name (second) >>"));
    first.replaceKey("/Next", second);
    second.replaceKey("/Next", first);

    QPDFPageDocumentHelper pages(pdf);
    std::vector<QPDFObjectHandle> made;
    for (int i = 1; i <= 3; ++i) {
        auto page = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [ 0 0 612 792 ] >>"));
        page.replaceKey("/Contents", pdf.newStream("BT /F1 24 Tf 72 700 Td (page " + std::to_string(i) + ") Tj ET /X1 Do"));
        auto resources = QPDFObjectHandle::parse("<< /Font << >> /XObject << >> /ColorSpace << >> >>");
        resources.getKey("/Font").replaceKey("/F1", font);
        if (i == 1) {
            resources.getKey("/XObject").replaceKey("/X1", form);
            resources.getKey("/ColorSpace").replaceKey("/CS0", colourSpace);
            page.replaceKey("/Rotate", rotation);
            page.replaceKey("/Loop", first);
            page.replaceKey("/Missing", pdf.getObject(900, 0));  // no such object
        }
        page.replaceKey("/Resources", resources);
        pages.addPage(QPDFPageObjectHelper(page), false);
        made.push_back(page);
    }
    const auto link = [&](QPDFObjectHandle from, QPDFObjectHandle to) {
        auto annot = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Link /Rect [ 0 0 10 10 ] >>"));
        annot.replaceKey("/P", to);
        auto annots = from.getKey("/Annots");
        if (!annots.isArray()) {
            annots = QPDFObjectHandle::newArray();
            from.replaceKey("/Annots", annots);
        }
        annots.appendItem(annot);
    };
    link(made[0], made[1]);
    link(made[0], made[2]);
    link(made[1], made[0]);
    QPDFWriter writer(pdf, path.c_str());
    writer.write();
}

class ForeignObjectCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        path_ = folder_.filePath(QStringLiteral("source.pdf")).toStdString();
        writeSource(path_);
    }
    QTemporaryDir folder_;
    std::string path_;
};

// The pages of `order` (indexes into the source) copied by qpdf's copy.
std::string copiedByQpdf(const std::string& path, const std::vector<int>& order)
{
    QPDF destination;
    destination.emptyPDF();
    {
        QPDF source;
        source.processFile(path.c_str());
        auto sourcePages = source.getAllPages();
        QPDFPageDocumentHelper pages(destination);
        for (int index : order)
            pages.addPage(QPDFPageObjectHelper(destination.copyForeignObject(sourcePages[static_cast<size_t>(index)])), false);
    }
    return writtenAsQdf(destination);
}

TEST_F(ForeignObjectCopyTest, WritesWhatQpdfsOwnCopyWritesAndLeavesTheSourceAsItWas)
{
    struct Case {
        std::vector<int> order;
        size_t streams;  // copied anew: page contents, the form, the font program, the colour profile
    };
    // Page 2 is referred to by page 1 before it is copied (and the other way round);
    // page 1 comes twice; page 3 alone takes only its contents and the font.
    const Case cases[] = {{{0, 1}, 5}, {{1, 0}, 5}, {{0, 1, 0}, 5}, {{2}, 2}};
    // The data read by qpdf's copy, or from the file by the copier's own provider.
    for (const bool fromFile : {false, true})
        for (const Case& c : cases) {
            std::string label;
            for (int index : c.order)
                label += std::to_string(index + 1) + " ";
            SCOPED_TRACE("pages " + label + (fromFile ? "with data from the file" : "with qpdf's data"));

            QPDF destination;
            destination.emptyPDF();
            SharedScalars scalars;
            ForeignCopyDepth depth;
            ForeignObjectCopy copier(destination, scalars, std::make_shared<const QString>(QString::fromStdString(path_)));
            std::vector<QPDFObjGen> copiedStreams;
            {
                QPDF source;
                source.processFile(path_.c_str());
                const std::string before = writtenAsQdf(source);
                auto sourcePages = source.getAllPages();
                QPDFPageDocumentHelper pages(destination);
                for (int index : c.order) {
                    QPDFObjectHandle page = sourcePages[static_cast<size_t>(index)];
                    std::vector<QPDFObjectHandle> walked;
                    depth.check(page, &walked);
                    std::vector<ForeignObjectCopy::CopiedStream> streams;
                    pages.addPage(QPDFPageObjectHelper(copier.copy(page, walked, &streams, fromFile)), false);
                    for (auto& stream : streams)
                        copiedStreams.push_back(stream.source.getObjGen());
                }
                EXPECT_EQ(writtenAsQdf(source), before);
            }  // the source is gone before the write: the data is read from its file

            EXPECT_EQ(writtenAsQdf(destination), copiedByQpdf(path_, c.order));
            std::sort(copiedStreams.begin(), copiedStreams.end());
            EXPECT_EQ(std::adjacent_find(copiedStreams.begin(), copiedStreams.end()), copiedStreams.end());
            EXPECT_EQ(copiedStreams.size(), c.streams);
        }
}

}  // namespace
