// How a language file is read: pairs, trimming, sections, line ends, encodings,
// duplicates, removal and the matching of keys.

#include "LanguageTestSupport.h"

#include <QStringEncoder>

namespace {

// One row of the table: the bytes of a file, the lookups made after loading it and the lines the
// catalogue then holds. A removed key and one never set both look up as empty text, so the lines
// are needed to show what is really stored.
struct FormatCase {
    const char* name;
    QByteArray content;
    // key -> expected text ("" for a key that must not be found)
    std::vector<std::pair<QString, QString>> lookups;
    QStringList properties;  // the catalogue's lines afterwards, in order
    // Found by GoogleTest through the argument's type, so a failure prints the row's name instead
    // of its raw members.
    friend void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }
};

// Turns UTF-8 text with accents into a QString; rows that need bytes convert it back with toUtf8.
QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Some rows fix an order of steps. "  [x]=y" is a pair because the header test looks at the line
// before it is trimmed, while "[Broken=section" is skipped as a header although it never closes.
// After "a=1, b=2, A=3" the lines are "A=3, b=2": the later pair takes over the place and brings
// its own spelling. After "a=1, b=2, a=, a=4" they are "b=2, a=4", since the removal gave up the
// first place.
std::vector<FormatCase> formatCases()
{
    return {
        {"spaces around key, equals sign and value",
         "   GridPath   =   Pfad zum Ordner   \n",
         {{"GridPath", "Pfad zum Ordner"}},
         {"GridPath=Pfad zum Ordner"}},
        {"tabs and control characters trimmed",
         "\t\x01GridPath\t=\t\x7f"
         "Pfad\x02\t\n",
         {{"GridPath", "Pfad"}},
         {"GridPath=Pfad"}},
        {"value keeps further equals signs", "Formula = a=b = c=\n", {{"Formula", "a=b = c="}}, {"Formula=a=b = c="}},
        {"section headers skipped, keys of all sections share one space",
         "before=0\n[Captions]\nTabSplit=Teilen\n[Messages]\nMsgSplitDone=Fertig\n[Broken=section\n",
         {{"before", "0"}, {"TabSplit", "Teilen"}, {"MsgSplitDone", "Fertig"}, {"[Broken", ""}},
         {"before=0", "TabSplit=Teilen", "MsgSplitDone=Fertig"}},
        {"a header is only a header at the first character", "  [x]=y\n", {{"[x]", "y"}}, {"[x]=y"}},
        {"semicolon and hash start ordinary keys",
         ";note=a\n#tag=b\n",
         {{";note", "a"}, {"#tag", "b"}, {"note", ""}},
         {";note=a", "#tag=b"}},
        {"a line without an equals sign is ignored, its neighbours are read",
         "first=1\njust some words\n   \nsecond=2\n",
         {{"first", "1"}, {"second", "2"}, {"just some words", ""}},
         {"first=1", "second=2"}},
        {"a pair without a key is ignored", "=orphan\n  = also\nk=v\n", {{"", ""}, {"k", "v"}}, {"k=v"}},
        {"the later of two pairs wins and keeps the first place", "a=1\nb=2\nA=3\n", {{"a", "3"}, {"b", "2"}}, {"A=3", "b=2"}},
        {"an empty value removes the key", "a=1\nb=2\na=\nc=3\n", {{"a", ""}, {"b", "2"}, {"c", "3"}}, {"b=2", "c=3"}},
        {"a value of spaces only removes the key", "a=1\na=   \t\n", {{"a", ""}}, {}},
        {"removing a key that was never set does nothing", "gone=\nkept=1\n", {{"gone", ""}, {"kept", "1"}}, {"kept=1"}},
        {"a key set again after its removal is appended", "a=1\nb=2\na=\na=4\n", {{"a", "4"}}, {"b=2", "a=4"}},
        {"keys in capitals match mixed-case lookups",
         "GRIDPATH=Chemin\n",
         {{"GridPath", "Chemin"}, {"gridpath", "Chemin"}},
         {"GRIDPATH=Chemin"}},
        {"accented capitals match small letters",
         u("ÉTAT=prêt\nÜbersicht=ja\n").toUtf8(),
         {{u("état"), u("prêt")}, {u("übersicht"), "ja"}, {u("etat"), ""}},
         {u("ÉTAT=prêt"), u("Übersicht=ja")}},
        {"composed and decomposed accents are one key",
         u("e\u0301tat=1\n").toUtf8(),
         {{u("\u00c9tat"), "1"}},
         {u("e\u0301tat=1")}},
        {"CR LF, LF and lone CR all end lines",
         "a=1\r\nb=2\rc=3\nd=4",
         {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}},
         {"a=1", "b=2", "c=3", "d=4"}},
        {"empty lines of every line end are skipped", "\r\n\r\r\n\na=1\r\r\n", {{"a", "1"}}, {"a=1"}},
        {"an empty file adds nothing", "", {{"a", ""}}, {}},
    };
}

class FileFormat : public ::testing::TestWithParam<FormatCase> {
protected:
    QTemporaryDir dir;
};

TEST_P(FileFormat, ReadsPairsAsDescribed)
{
    const FormatCase& c = GetParam();
    RecordingCatalogue r;
    r.catalogue.LoadTranslations(writeBytes(dir.filePath("case.ini"), c.content));
    // Ignored lines, such as one without an equals sign, must not raise a message either.
    EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join('\n').toStdString();
    for (const auto& [key, expected] : c.lookups)
        EXPECT_EQ(r.catalogue.getTranslation(key), expected) << "key " << key.toStdString();
    // Compares the whole list, so order, the spelling of keys and any line too many count as well.
    EXPECT_EQ(r.catalogue.FProperties(), c.properties);
}

// GoogleTest allows only letters, digits and underscores in test names, so everything else becomes
// an underscore: "CR LF, LF" turns into "CR_LF__LF". Row names must still differ after that.
INSTANTIATE_TEST_SUITE_P(Cases, FileFormat, ::testing::ValuesIn(formatCases()), [](const auto& testInfo) {
    std::string name;
    // The cast matters because std::isalnum is undefined for negative values, which a plain char
    // can hold.
    for (const char* p = testInfo.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// The same German text in every encoding a language file may use; the first key
// stands right after the byte-order mark, so a mark left in the text would hide it.
struct EncodingCase {
    const char* name;
    QStringConverter::Encoding encoding;
    // Only UTF-8 is tried without a mark; both UTF-16 rows carry one.
    bool withBom;
    friend void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }
};

class Encodings : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(Encodings, DecodesTheFileAndDropsTheByteOrderMark)
{
    const EncodingCase& c = GetParam();
    // The accented letters take different bytes in UTF-8 and UTF-16, so a wrong guess at the
    // encoding would spoil the values even where the keys survived.
    const QString text = u("TabMerge=Zusammenführen\r\nGridPages=Seiten ÄÖÜß\r\n");
    QStringEncoder encoder(c.encoding, c.withBom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    // encode returns an object that converts only when it is assigned to a byte array; naming the
    // type here, not auto, makes that happen now.
    const QByteArray bytes = encoder.encode(text);
    QTemporaryDir dir;
    RecordingCatalogue r;
    r.catalogue.LoadTranslations(writeBytes(dir.filePath("German.ini"), bytes));
    EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join('\n').toStdString();
    EXPECT_EQ(r.catalogue.getTranslation("TabMerge"), u("Zusammenführen"));
    EXPECT_EQ(r.catalogue.getTranslation("GridPages"), u("Seiten ÄÖÜß"));
    // Exactly two lines: neither the line ends nor the mark left an extra entry behind.
    EXPECT_EQ(r.catalogue.FProperties().size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, Encodings,
                         ::testing::Values(EncodingCase{"Utf8WithoutBom", QStringConverter::Utf8, false},
                                           EncodingCase{"Utf8WithBom", QStringConverter::Utf8, true},
                                           EncodingCase{"Utf16LeWithBom", QStringConverter::Utf16LE, true},
                                           EncodingCase{"Utf16BeWithBom", QStringConverter::Utf16BE, true}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(Lookup, MissingKeyGivesEmptyTextAndUnknownKeysAreNotAdded)
{
    QTemporaryDir dir;
    RecordingCatalogue r;
    r.catalogue.LoadTranslations(writeBytes(dir.filePath("a.ini"), "MsgSplitDone=Done\n"));
    // A null QString equals an empty one, so this asks for empty text without telling the two
    // apart.
    EXPECT_EQ(r.catalogue.getTranslation("MsgMixDone"), QString());
    EXPECT_EQ(r.catalogue.getTranslation("MsgSplitDone "), QString()) << "lookups are not trimmed";
    // The two failed lookups above must leave the stored lines as they were.
    EXPECT_EQ(r.catalogue.FProperties(), QStringList{"MsgSplitDone=Done"});
}

TEST(Lookup, TurkishLocaleDoesNotBreakAsciiKeys)
{
    // Under Turkish rules "I" lower-cases to a dotless i; the program's keys must
    // still match whatever the user's locale.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    QTemporaryDir dir;
    RecordingCatalogue r;
    r.catalogue.LoadTranslations(writeBytes(dir.filePath("a.ini"), "MSGERRMIXADD2FILES=iki dosya\n"));
    EXPECT_EQ(r.catalogue.getTranslation("MsgErrMixAdd2files"), u("iki dosya"));
    QLocale::setDefault(previous);
}

// Key and value come back trimmed through the two references, and the result tells whether the
// line was a pair. " a = b = c " is cut at the first equals sign only, giving "a" and "b = c".
TEST(ParseLine, SplitsAtTheFirstEqualsSign)
{
    QString key, value;
    ASSERT_TRUE(TAppLanguages::parseLine(" a = b = c ", key, value));
    EXPECT_EQ(key, "a");
    EXPECT_EQ(value, "b = c");
    EXPECT_FALSE(TAppLanguages::parseLine("", key, value));
    // The line does contain an equals sign, so the header test has to come before the split.
    EXPECT_FALSE(TAppLanguages::parseLine("[a=b]", key, value));
    EXPECT_FALSE(TAppLanguages::parseLine("no pair here", key, value));
}

TEST(Trim, RemovesWhiteSpaceAndControlCharactersOnlyAtTheEnds)
{
    // Removed in front are a no-break space, a tab and an escape character, and behind an
    // ideographic space, a next-line character and a byte-order mark. The two spaces between the
    // letters stay.
    EXPECT_EQ(TAppLanguages::trimmed(u("\u00a0\t\x1b a  b \u3000\u0085\ufeff")), u("a  b"));
    // With nothing but white space, both ends meet and the result is empty.
    EXPECT_EQ(TAppLanguages::trimmed(u(" \t ")), QString());
    // A letter outside ASCII at the very edge must not be taken for a control character.
    EXPECT_EQ(TAppLanguages::trimmed(u("é")), u("é"));
}

}  // namespace
