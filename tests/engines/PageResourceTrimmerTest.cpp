// What a page keeps of a resource dictionary it shares with other pages, read
// from its content, the forms it paints and its appearance streams; and what it
// keeps when any of that cannot be read (everything).

#include "EngineTestSupport.h"

#include "engines/pdf/PageResourceTrimmer.h"

#include <qpdf/QPDFObjectHandle.hh>

#include <set>
#include <string>

namespace {

using NameSet = std::set<std::string>;

// Joins the names with spaces so that a failed comparison prints readable text. The set is sorted,
// so the order of insertion does not matter: /Im1 and /Extra give "/Extra /Im1", an empty set
// gives "".
std::string names(const NameSet& set)
{
    std::string text;
    for (const auto& name : set)
        text += (text.empty() ? "" : " ") + name;
    return text;
}

// A missing key reads as null and yields the empty set, so a page without /Font and one with an
// empty /Font compare alike.
NameSet keysOf(QPDFObjectHandle dict)
{
    return dict.isDictionary() ? dict.getKeys() : NameSet{};
}

// Two pages sharing one indirect resource dictionary:
//   /Font    /F1 /F2
//   /XObject /Im1 /Im2 /Im9 (images), /Fm1 (a form without resources, painting /Im2
//            with /F2), /Fm2 (a form with its own resources, painting its own /Im9
//            and naming /F2, which they lack), /Fm4 (a form without resources that
//            paints itself and /Im1).
// Page 1 shows `content`, page 2 only /Im1.
struct SharedDocument {
    QPDF pdf;
    QPDFObjectHandle resources;
    QPDFObjectHandle page1;
    QPDFObjectHandle page2;

    // An annotation handle left uninitialized means that page 1 gets no /Annots key.
    explicit SharedDocument(const std::string& content, QPDFObjectHandle page1Annots = QPDFObjectHandle())
    {
        pdf.setSuppressWarnings(true);
        pdf.emptyPDF();
        // Each call makes a new stream. The 12 bytes are 2 by 2 pixels of 3 components at 8 bits.
        auto image = [&] {
            auto stream = QPDFObjectHandle::newStream(&pdf, std::string(12, '\x7f'));
            stream.replaceDict(QPDFObjectHandle::parse(
                "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>"));
            return stream;
        };
        // An uninitialized handle, passed as {}, leaves /Resources out, so the form's names have
        // to be looked up in the page's dictionary.
        auto form = [&](const std::string& data, QPDFObjectHandle ownResources) {
            auto stream = QPDFObjectHandle::newStream(&pdf, data);
            auto dict = QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] >>");
            if (ownResources.isInitialized())
                dict.replaceKey("/Resources", ownResources);
            stream.replaceDict(dict);
            return stream;
        };
        auto font = [&](const char* base) {
            return pdf.makeIndirectObject(
                QPDFObjectHandle::parse(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + base + " >>"));
        };
        // A different object from the /Im9 the page offers. Painting /Fm2 therefore does not count
        // as a use of the page's /Im9.
        auto im9 = image();
        auto ownXObjects = QPDFObjectHandle::newDictionary();
        ownXObjects.replaceKey("/Im9", im9);
        auto own = QPDFObjectHandle::newDictionary();
        own.replaceKey("/XObject", ownXObjects);
        auto fm2 = form("/Im9 Do BT /F2 9 Tf (x) Tj ET", own);
        // Finds itself by name through the page's resources, so following forms without
        // remembering the visited ones would never end.
        auto fm4 = form("/Fm4 Do /Im1 Do", {});

        auto xobjects = QPDFObjectHandle::newDictionary();
        xobjects.replaceKey("/Im1", image());
        xobjects.replaceKey("/Im2", image());
        xobjects.replaceKey("/Im9", image());
        xobjects.replaceKey("/Fm1", form("/Im2 Do BT /F2 9 Tf (x) Tj ET", {}));
        xobjects.replaceKey("/Fm2", fm2);
        xobjects.replaceKey("/Fm4", fm4);
        auto fonts = QPDFObjectHandle::newDictionary();
        fonts.replaceKey("/F1", font("Helvetica"));
        fonts.replaceKey("/F2", font("Courier"));
        // Indirect, so that both pages refer to one object and its object number shows whether a
        // page still shares it.
        resources = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        resources.replaceKey("/Font", fonts);
        resources.replaceKey("/XObject", xobjects);

        page1 = addPage(content, page1Annots);
        page2 = addPage("/Im1 Do", QPDFObjectHandle());
    }

    QPDFObjectHandle addPage(const std::string& content, QPDFObjectHandle annots)
    {
        // Made indirect before it is added, so the handle returned and the entry in the page tree
        // stand for the same object.
        auto page = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 100 100] >>"));
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
        if (annots.isInitialized())
            page.replaceKey("/Annots", annots);
        // The false appends the page at the end, which keeps page 1 ahead of page 2.
        QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
        return page;
    }

    // Goes through the page's current /Resources, so after a trim it reads the page's own
    // dictionary and not the shared one.
    NameSet xobjectsOf(QPDFObjectHandle page) { return keysOf(page.getKey("/Resources").getKey("/XObject")); }
    NameSet fontsOf(QPDFObjectHandle page) { return keysOf(page.getKey("/Resources").getKey("/Font")); }
};

// Must list exactly what the SharedDocument constructor puts into /XObject, as the tests take it
// to mean that nothing was removed. The same goes for the fonts below.
const NameSet AllXObjects{"/Fm1", "/Fm2", "/Fm4", "/Im1", "/Im2", "/Im9"};
const NameSet AllFonts{"/F1", "/F2"};

// A content stream for page 1 and the names that must survive there; listing both full sets means
// the page is expected to stay untouched.
struct TrimCase {
    const char* name;
    std::string content;
    NameSet xobjects;  // kept on page 1
    NameSet fonts;
};
void PrintTo(const TrimCase& c, std::ostream* out)
{
    *out << c.name;
}

class PageResourceTrim : public ::testing::TestWithParam<TrimCase> {};

TEST_P(PageResourceTrim, KeepsWhatThePageUses)
{
    const TrimCase& c = GetParam();
    SharedDocument doc(c.content);
    // Noted before the trim, since afterwards page 1 may point to another dictionary.
    const QPDFObjGen shared = doc.resources.getObjGen();
    PageResourceTrimmer trimmer(doc.pdf);
    trimmer.trim(doc.page1);

    EXPECT_EQ(names(doc.xobjectsOf(doc.page1)), names(c.xobjects));
    EXPECT_EQ(names(doc.fontsOf(doc.page1)), names(c.fonts));
    const bool everything = c.xobjects == AllXObjects && c.fonts == AllFonts;
    // A page that keeps everything goes on sharing the dictionary; a trimmed one
    // has its own, and the dictionary the other page shares is left whole.
    EXPECT_EQ(doc.page1.getKey("/Resources").getObjGen() == shared, everything);
    EXPECT_EQ(doc.page2.getKey("/Resources").getObjGen(), shared);
    EXPECT_EQ(names(doc.xobjectsOf(doc.page2)), names(AllXObjects));
    EXPECT_EQ(names(doc.fontsOf(doc.page2)), names(AllFonts));
    // Counts pages that were changed, not calls to trim.
    EXPECT_EQ(trimmer.trimmedPages(), everything ? 0 : 1);
}

// In "/Im#32" the escape is hexadecimal 32, the digit 2, so the name is /Im2. The case that uses
// everything gets /Im2 and /F2 through /Fm1 and /Im1 through /Fm4, but has to paint /Im9 itself,
// because /Fm2 paints its own. In "bad token" the stray parenthesis comes after /Im1 was read, yet
// the result is the full set and not just the names found so far.
INSTANTIATE_TEST_SUITE_P(
    Contents, PageResourceTrim,
    ::testing::Values(
        TrimCase{"image", "q 10 0 0 10 0 0 cm /Im1 Do Q", {"/Im1"}, {}},
        TrimCase{"text", "BT /F1 12 Tf (Im2 F2) Tj ET", {}, {"/F1"}}, TrimCase{"escaped name", "/Im#32 Do", {"/Im2"}, {}},
        TrimCase{"names in strings and comments are no use", "/Im1 Do (/Im2 /F1) Tj % /F2 /Fm1\n", {"/Im1"}, {}},
        TrimCase{"inline image colour space names", "BI /W 1 /H 1 /CS /RGB /BPC 8 ID \x01\x02\x03 EI /Im1 Do", {"/Im1"}, {}},
        TrimCase{"form without resources takes the page's", "/Fm1 Do", {"/Fm1", "/Im2"}, {"/F2"}},
        TrimCase{"form with its own resources keeps them; names it lacks stay", "/Fm2 Do", {"/Fm2"}, {"/F2"}},
        TrimCase{"form painting itself", "/Fm4 Do", {"/Fm4", "/Im1"}, {}}, TrimCase{"empty content", "", {}, {}},
        TrimCase{"uses everything", "/Fm1 Do /Fm2 Do /Fm4 Do /Im9 Do BT /F1 1 Tf ET", AllXObjects, AllFonts},
        // Nothing that might be used is dropped when the content cannot be read.
        TrimCase{"bad token", "/Im1 Do ) /F1 1 Tf", AllXObjects, AllFonts},
        TrimCase{"unterminated string", "/Im1 Do (never closed", AllXObjects, AllFonts}),
    [](const ::testing::TestParamInfo<TrimCase>& testInfo) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "escaped
        // name" becomes "escaped_name". Case names must still differ after the replacement.
        std::string name;
        for (const char* c = testInfo.param.name; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST(PageResourceTrimmer, UndecodableContentKeepsEverything)
{
    SharedDocument doc("/Im1 Do");
    // Declares the data as Flate although it is not, so reading the content fails at the decoding
    // step, before there are tokens to look at.
    doc.page1.getKey("/Contents")
        .replaceStreamData("not flate at all", QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
    PageResourceTrimmer trimmer(doc.pdf);
    // The failure must stay inside trim: the page goes on sharing the dictionary and does not
    // count as trimmed.
    EXPECT_NO_THROW(trimmer.trim(doc.page1));
    EXPECT_EQ(doc.page1.getKey("/Resources").getObjGen(), doc.resources.getObjGen());
    EXPECT_EQ(trimmer.trimmedPages(), 0);
}

TEST(PageResourceTrimmer, UndecodableFormKeepsEverything)
{
    // The content names /Fm3 before it exists; the form is added to the shared dictionary below,
    // before the trim.
    SharedDocument doc("/Im1 Do /Fm3 Do");
    auto fm3 = QPDFObjectHandle::newStream(&doc.pdf, "");
    fm3.replaceDict(QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] >>"));
    // The page content itself reads well here. What fails is the form it paints, whose names
    // remain unknown, so no entry can be ruled out.
    fm3.replaceStreamData("this is no flate data", QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
    doc.resources.getKey("/XObject").replaceKey("/Fm3", fm3);
    PageResourceTrimmer trimmer(doc.pdf);
    EXPECT_NO_THROW(trimmer.trim(doc.page1));
    EXPECT_EQ(doc.page1.getKey("/Resources").getObjGen(), doc.resources.getObjGen());
}

TEST(PageResourceTrimmer, ContentArrayWithANonStreamKeepsEverything)
{
    SharedDocument doc("/Im1 Do");
    auto contents = QPDFObjectHandle::newArray();
    contents.appendItem(doc.page1.getKey("/Contents"));
    // The first array item is a readable stream that uses just /Im1. The integer after it makes
    // the content as a whole unreadable, so the result must not rest on the first item alone.
    contents.appendItem(QPDFObjectHandle::newInteger(7));
    doc.page1.replaceKey("/Contents", contents);
    PageResourceTrimmer trimmer(doc.pdf);
    trimmer.trim(doc.page1);
    EXPECT_EQ(names(doc.xobjectsOf(doc.page1)), names(AllXObjects));
}

TEST(PageResourceTrimmer, AppearanceStreamsWithoutResourcesKeepWhatTheyName)
{
    // Widget 1 draws with the page's /F2 (no resources of its own); widget 2 has
    // its own resources, so its /F1 is not the page's.
    SharedDocument doc("/Im1 Do", QPDFObjectHandle::newArray());
    auto borrowing = QPDFObjectHandle::newStream(&doc.pdf, "BT /F2 9 Tf (x) Tj ET");
    borrowing.replaceDict(QPDFObjectHandle::parse("<< /Subtype /Form /BBox [0 0 10 10] >>"));
    auto own = QPDFObjectHandle::newStream(&doc.pdf, "BT /F1 9 Tf (x) Tj ET");
    // The /Font dictionary is there but empty, and /F1 is not charged to the page. Compare /Fm2
    // above, whose resources have no /Font at all and whose /F2 stays on the page.
    own.replaceDict(QPDFObjectHandle::parse("<< /Subtype /Form /BBox [0 0 10 10] /Resources << /Font << >> >> >>"));
    // /N holds a dictionary of states here instead of a stream, so the streams sit one level
    // deeper than for widget 2.
    auto states = QPDFObjectHandle::newDictionary();
    states.replaceKey("/On", borrowing);
    states.replaceKey("/Off", borrowing);
    auto widget1 = QPDFObjectHandle::parse("<< /Subtype /Widget /Rect [0 0 10 10] >>");
    widget1.replaceKey("/AP", QPDFObjectHandle::newDictionary());
    widget1.getKey("/AP").replaceKey("/N", states);
    auto widget2 = QPDFObjectHandle::parse("<< /Subtype /Widget /Rect [0 0 10 10] >>");
    widget2.replaceKey("/AP", QPDFObjectHandle::newDictionary());
    widget2.getKey("/AP").replaceKey("/N", own);
    // The handle refers to the array stored in the page, so the appended widgets show up there
    // without setting /Annots again.
    auto list = doc.page1.getKey("/Annots");
    list.appendItem(doc.pdf.makeIndirectObject(widget1));
    list.appendItem(doc.pdf.makeIndirectObject(widget2));

    PageResourceTrimmer trimmer(doc.pdf);
    trimmer.trim(doc.page1);
    // /Im1 comes from the page content and /F2 from the first widget's appearance; /F1, named just
    // by the second, is gone.
    EXPECT_EQ(names(doc.xobjectsOf(doc.page1)), "/Im1");
    EXPECT_EQ(names(doc.fontsOf(doc.page1)), "/F2");
}

TEST(PageResourceTrimmer, PagesWithResourcesOfTheirOwnAreLeftAlone)
{
    // Each page its own resource dictionary, unused entries included: nothing is
    // shared, so no content is read and nothing changes.
    SharedDocument doc("/Im1 Do");
    // The copy takes the direct /Font and /XObject dictionaries with it, so no dictionary is
    // shared at a lower level either.
    doc.page1.replaceKey("/Resources", doc.pdf.makeIndirectObject(doc.resources.shallowCopy()));
    // Page 2 is moved off the shared dictionary too, which leaves the original without a page that
    // uses it.
    doc.page2.replaceKey("/Resources", doc.pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Font << >> >>")));
    PageResourceTrimmer trimmer(doc.pdf);
    trimmer.trim(doc.page1);
    EXPECT_EQ(names(doc.xobjectsOf(doc.page1)), names(AllXObjects));
    EXPECT_EQ(trimmer.trimmedPages(), 0);
}

TEST(PageResourceTrimmer, AnXObjectDictionarySharedUnderPageResourcesIsTrimmed)
{
    // Direct resource dictionaries per page, one /XObject dictionary for all.
    SharedDocument doc("/Im2 Do");
    // Becomes an object of its own, so that the two direct resource dictionaries below can refer
    // to the same one.
    auto xobjects = doc.pdf.makeIndirectObject(doc.resources.getKey("/XObject"));
    for (auto page : {doc.page1, doc.page2}) {
        auto resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/XObject", xobjects);
        page.replaceKey("/Resources", resources);
    }
    PageResourceTrimmer trimmer(doc.pdf);
    trimmer.trim(doc.page1);
    EXPECT_EQ(names(doc.xobjectsOf(doc.page1)), "/Im2");
    // The trim must give page 1 a smaller copy and not remove keys from this shared object, which
    // page 2 still reads.
    EXPECT_EQ(names(keysOf(xobjects)), names(AllXObjects));
}

TEST(PageResourceTrimmer, EachPageIsTrimmedOnce)
{
    SharedDocument doc("/Im1 Do");
    PageResourceTrimmer trimmer(doc.pdf);
    trimmer.trim(doc.page1);
    // After the first trim this is page 1's own dictionary, so the entry added next does not reach
    // page 2.
    QPDFObjectHandle first = doc.page1.getKey("/Resources");
    // Later changes of the page are not undone by a second call.
    first.getKey("/XObject").replaceKey("/Extra", doc.resources.getKey("/XObject").getKey("/Im2"));
    // The content never paints /Extra, so a second pass over the page would drop it.
    trimmer.trim(doc.page1);
    EXPECT_EQ(names(doc.xobjectsOf(doc.page1)), "/Extra /Im1");
    // Page 2 is still trimmed although page 1 has left the shared dictionary by now.
    trimmer.trim(doc.page2);
    EXPECT_EQ(names(doc.xobjectsOf(doc.page2)), "/Im1");
    // Three calls, two pages: the repeated call on page 1 is not counted.
    EXPECT_EQ(trimmer.trimmedPages(), 2);
}

}  // namespace
