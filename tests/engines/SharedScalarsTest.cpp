// The numbers and names of copied objects shared one per value: the written
// document stays the same, and only what the walk may reach is touched.

#include "engines/pdf/SharedScalars.h"

#include "WrittenInMemory.h"

#include <gtest/gtest.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <memory>
#include <string>

namespace {

// Builds one small object graph for each test, in which the value 7 turns up in arrays,
// dictionaries, a stream's dictionary and as an indirect object. Whether two places share a value
// is judged by object address, not by equality.
class SharedScalarsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pdf_.emptyPDF();
        // Two fonts alike but for the written form of one number, a stream with a
        // dictionary, nested arrays, an indirect number, and a node reached only
        // through /Parent.
        parent_ = pdf_.makeIndirectObject(QPDFObjectHandle::parse("<< /Kids [ 7 7 ] /Type /Pages >>"));
        number_ = pdf_.makeIndirectObject(QPDFObjectHandle::newInteger(7));
        // Positions in /Widths used by the tests: 0 is 7, 1 is 500, 2 is the real number, 3 the
        // name, 4 the boolean, 5 null and 6 the nested array. The boolean differs between the two
        // fonts as well, and only the first has /On.
        first_ = pdf_.makeIndirectObject(
            QPDFObjectHandle::parse("<< /Type /Font /Widths [ 7 500 1.5 /Name true null [ 7 [ 7 ] ] ] /Flags 7 /On true >>"));
        second_ = pdf_.makeIndirectObject(
            QPDFObjectHandle::parse("<< /Type /Font /Widths [ 7 500 1.50 /Name false null [ 7 [ 7 ] ] ] /Flags 7 >>"));
        auto stream = QPDFObjectHandle::newStream(&pdf_, "0 0 m 7 7 l S");
        stream.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[ 0 0 7 7 ]"));
        root_ = pdf_.makeIndirectObject(QPDFObjectHandle::newDictionary());
        root_.replaceKey("/F1", first_);
        root_.replaceKey("/F2", second_);
        root_.replaceKey("/Count", number_);
        root_.replaceKey("/Stream", stream);
        root_.replaceKey("/Parent", parent_);
        root_.replaceKey("/Self", root_);  // a loop: walked once
        // Hung under the catalog because the writer leaves out objects that cannot be reached from
        // the trailer; the comparison of outputs would otherwise miss the whole graph.
        pdf_.getRoot().replaceKey("/Test", root_);
    }

    // Gives the address of the object behind the handle. Two handles with one address stand for a
    // single shared object, while separately parsed equal values have different ones.
    static const void* item(QPDFObjectHandle array, int index) { return array.getArrayItem(index).getObjectPtr(); }

    // Declared before the handles, so it is destroyed after them.
    QPDF pdf_;
    QPDFObjectHandle parent_, number_, first_, second_, root_;
};

TEST_F(SharedScalarsTest, EqualValuesBecomeOneObjectAndTheDocumentIsWrittenAlike)
{
    // Taken before the sharing, since the walk changes the graph in place and the same document is
    // written again afterwards.
    const std::string before = writtenAsQdf(pdf_);
    SharedScalars scalars;
    scalars.share(root_);
    EXPECT_EQ(writtenAsQdf(pdf_), before);

    auto widths1 = first_.getKey("/Widths");
    auto widths2 = second_.getKey("/Widths");
    EXPECT_EQ(item(widths1, 0), item(widths2, 0)) << "7 in two arrays";
    EXPECT_EQ(item(widths1, 1), item(widths2, 1)) << "500 in two arrays";
    EXPECT_EQ(item(widths1, 3), item(widths2, 3)) << "a name in two arrays";
    EXPECT_EQ(first_.getKey("/Flags").getObjectPtr(), widths1.getArrayItem(0).getObjectPtr()) << "a dictionary value";
    EXPECT_EQ(first_.getKey("/Type").getObjectPtr(), second_.getKey("/Type").getObjectPtr());
    EXPECT_EQ(first_.getKey("/On").getObjectPtr(), widths1.getArrayItem(4).getObjectPtr()) << "true twice";
    // Item 6 is [ 7 [ 7 ] ], so this reaches the innermost 7, two arrays down, and expects the
    // object of the outermost one.
    EXPECT_EQ(item(widths1.getArrayItem(6).getArrayItem(1), 0), item(widths1, 0)) << "nested arrays";
    auto box = root_.getKey("/Stream").getDict().getKey("/BBox");
    EXPECT_EQ(item(box, 2), item(widths1, 0)) << "a stream's dictionary";

    EXPECT_EQ(item(widths1.getArrayItem(6), 1), item(widths2.getArrayItem(6), 1)) << "[ 7 ] twice: one array";
    EXPECT_NE(item(widths1, 6), item(widths2, 6)) << "an array holding an array stays itself";
    EXPECT_NE(widths1.getObjectPtr(), widths2.getObjectPtr()) << "an array holding null stays itself";

    // Equal as numbers but not as text: sharing them would change one of the two in the written
    // file, so values are told apart by their written form.
    EXPECT_NE(item(widths1, 2), item(widths2, 2)) << "1.5 and 1.50 are written apart";
    EXPECT_NE(item(widths1, 4), item(widths2, 4)) << "true and false";
    // Replacing the reference by a shared direct 7 would drop the indirect object, so it must keep
    // its object number.
    EXPECT_TRUE(root_.getKey("/Count").isIndirect()) << "an indirect number stays itself";
    EXPECT_EQ(root_.getKey("/Count").getObjGen(), number_.getObjGen());
    EXPECT_NE(item(parent_.getKey("/Kids"), 0), item(widths1, 0)) << "what only /Parent leads to is not walked";
    // The two sevens of /Kids also remain two objects, as they were parsed.
    EXPECT_NE(item(parent_.getKey("/Kids"), 0), item(parent_.getKey("/Kids"), 1));
}

TEST_F(SharedScalarsTest, ObjectsWalkedBeforeAreLeftAndLaterOnesShareTheSameValues)
{
    SharedScalars scalars;
    scalars.share(first_);
    // Counts the distinct values held so far; it must not grow when the same object or only known
    // values are shared again.
    const size_t values = scalars.values();
    EXPECT_GT(values, 0U);
    scalars.share(first_);  // walked already
    EXPECT_EQ(scalars.values(), values);

    // Objects added later take the objects of the values seen before.
    auto later = pdf_.makeIndirectObject(QPDFObjectHandle::parse("<< /Widths [ 500 7 ] /Type /Font >>"));
    scalars.share(later);
    // The widths are in reverse order here, so the 500 at position 0 must be the object at
    // position 1 of the first font.
    EXPECT_EQ(item(later.getKey("/Widths"), 0), item(first_.getKey("/Widths"), 1));
    EXPECT_EQ(later.getKey("/Type").getObjectPtr(), first_.getKey("/Type").getObjectPtr());
    EXPECT_EQ(scalars.values(), values) << "no value was new";

    // Changing one container leaves the others as they were.
    later.getKey("/Widths").setArrayItem(0, QPDFObjectHandle::newInteger(600));
    // Setting an item puts another object into that one array; the shared 500 itself is not
    // altered, so the first font still reads 500.
    EXPECT_EQ(first_.getKey("/Widths").getArrayItem(1).getIntValue(), 500);
}

}  // namespace
