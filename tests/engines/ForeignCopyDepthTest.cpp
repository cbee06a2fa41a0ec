// The depth check that keeps qpdf's recursive copy from overflowing the stack.

#include "engines/pdf/ForeignCopyDepth.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include <stdexcept>

namespace {

// A chain of `levels` indirect arrays, each holding the next: qpdf's copy nests
// one call per array.
QPDFObjectHandle arrayChain(QPDF& pdf, int levels)
{
    QPDFObjectHandle next = QPDFObjectHandle::newArray();
    auto first = pdf.makeIndirectObject(next);
    for (int i = 1; i < levels; ++i) {
        auto item = pdf.makeIndirectObject(QPDFObjectHandle::newArray());
        next.appendItem(item);
        next = item;
    }
    return first;
}

class ForeignCopyDepthTest : public ::testing::Test {
protected:
    void SetUp() override { pdf_.emptyPDF(); }
    QPDF pdf_;
};

TEST_F(ForeignCopyDepthTest, RefusesOnlyChainsDeeperThanTheLimit)
{
    struct Case {
        int levels;
        bool refused;
    };
    for (const Case c : {Case{ForeignCopyDepth::maxDepth, false}, Case{ForeignCopyDepth::maxDepth + 1, true}}) {
        ForeignCopyDepth depth;
        auto chain = arrayChain(pdf_, c.levels);
        if (c.refused)
            EXPECT_THROW(depth.check(chain), std::runtime_error) << c.levels;
        else
            EXPECT_NO_THROW(depth.check(chain)) << c.levels;
    }
}

TEST_F(ForeignCopyDepthTest, ObjectsOfARefusedCheckAreCheckedAgainLater)
{
    ForeignCopyDepth depth;
    auto chain = arrayChain(pdf_, ForeignCopyDepth::maxDepth + 1);
    EXPECT_THROW(depth.check(chain), std::runtime_error);
    // The same objects under a new top: still too deep, not taken for copied.
    auto holder = pdf_.makeIndirectObject(QPDFObjectHandle::newArray());
    holder.appendItem(chain);
    EXPECT_THROW(depth.check(holder), std::runtime_error);
}

TEST_F(ForeignCopyDepthTest, ObjectsOfAnAcceptedCheckCountAsCopied)
{
    ForeignCopyDepth depth;
    auto chain = arrayChain(pdf_, ForeignCopyDepth::maxDepth);
    EXPECT_NO_THROW(depth.check(chain));
    // One level above the accepted chain: qpdf copies the chain only once, so the
    // second copy does not nest into it again.
    auto holder = pdf_.makeIndirectObject(QPDFObjectHandle::newArray());
    holder.appendItem(chain);
    EXPECT_NO_THROW(depth.check(holder));
}

TEST_F(ForeignCopyDepthTest, TheWalkStopsAtOtherPagesAndThePageTree)
{
    // A deep chain reachable only through another page (an annotation's /P) or
    // through the page tree is not copied with this page, so it does not count.
    auto deep = arrayChain(pdf_, ForeignCopyDepth::maxDepth + 1);
    auto other = pdf_.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page >>"));
    other.replaceKey("/Deep", deep);
    pdf_.addPage(other, false);
    auto tree = pdf_.getRoot().getKey("/Pages");
    tree.replaceKey("/Deep", deep);
    auto page = pdf_.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page >>"));
    pdf_.addPage(page, false);
    auto annot = QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Text >>");
    annot.replaceKey("/P", other);
    page.replaceKey("/Annots", QPDFObjectHandle::newArray({annot}));
    ForeignCopyDepth depth;
    EXPECT_NO_THROW(depth.check(page));
    EXPECT_THROW(depth.check(other), std::runtime_error);  // the other page itself is too deep
}

}  // namespace
