// The language files that ship with the program: complete, consistent, readable.

#include "LanguageTestSupport.h"

#include "localisation/LanguageFolder.h"
#include "localisation/OwnTexts.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

namespace {

// Every text the code looks up by key.
const QStringList TextKeys =
    QStringList{
        "ProtectDocuments",     "groupBoxPassword",  "settingsIntro",      "LabelPass",
        "LabelPassConfirm",     "groupBoxWatermark", "watemarkIntro",      "labelPosition",
        "cmd_select_watermark", "cmd_no_watermark",  "Command2",           "Command3",
        "MsgPasswordsNotMatch", "GridFilename",      "GridPath",           "GridPages",
        "GridPassword",         "Statustext2",       "MsgUpdateAvailable", "MsgErrTab",
        "MsgErrExtension",      "MsgEnterPassw",     "MsgErrAdd2files",    "MsgMergeDone",
        "MsgSplitAddFile",      "MsgSplitDone",      "MsgErrMixAdd2files", "MsgMixDone",
    }
    + OwnTexts::keys();

// Every captioned control of the main window; the window uses these object names.
const QStringList ComponentKeys = {
    "TabSplit",
    "TabMerge",
    "TabMix",
    "TabAbout",
    "frm_split_method",
    "r_split_method1",
    "lbl_split_method1_pages",
    "r_split_method2",
    "lbl_split_demo",
    "r_split_method3",
    "lbl_split_method3_pages",
    "r_split_method4",
    "lbl_split_method4_pages",
    "frm_split_dest",
    "lbl_split_base_filename",
    "lbl_split_dest_folder",
    "split_dest_source",
    "split_dest_other",
    "cmd_split_dest",
    "cmd_split_run",
    "merge_output",
    "lbl_merge_output_filename",
    "cmd_merge_dest",
    "cmd_merge",
    "frm_mix_method",
    "frm_mix_meth_doc1",
    "r_mix1_method1",
    "lbl_mix_doc1_method1",
    "r_mix1_method2",
    "lbl_mix_doc1_method2",
    "frm_mix_meth_doc2",
    "r_mix2_method1",
    "lbl_mix_doc2_method1",
    "r_mix2_method2",
    "lbl_mix_doc2_method2",
    "frm_mix_dest",
    "lbl_mix_base_filename",
    "lbl_mix_dest_folder",
    "mix_dest_source",
    "mix_dest_other",
    "cmd_mix_dest",
    "cmd_mix_run",
    "ab_lb4a",
    "ab_lb5a",
};

// The pairs of a file exactly as written (not through the catalogue, which would
// hide duplicates and empty values).
struct RawFile {
    QStringList keys;       // in file order, duplicates kept
    QStringList emptyKeys;  // keys written with an empty value
    // Keys are case-sensitive here, unlike in the catalogue. If a key is written twice, the later
    // value replaces the earlier one; only the list of keys shows the repetition.
    QHash<QString, QString> values;
};

// Lines are split by the catalogue's own parseLine, so the checks on the raw file and the real
// load agree on what counts as a pair.
RawFile readRaw(const QString& path)
{
    RawFile raw;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QStringDecoder decoder(QStringConverter::Utf8);
    const QString text = decoder.decode(file.readAll());
    // The error state is known only after decode() has run. A bad file is reported here, and the
    // pairs that could be decoded are still returned.
    EXPECT_FALSE(decoder.hasError()) << path.toStdString() << " is not UTF-8";
    // "\r\n" comes first in the pattern, so a Windows line end counts as one break and not as two.
    for (const QString& line : text.split(QRegularExpression("\r\n|\r|\n"))) {
        QString key, value;
        if (!TAppLanguages::parseLine(line, key, value))
            continue;
        raw.keys.append(key);
        // The key is also kept in the list of all keys, so an empty value is reported as empty and
        // not as a missing key.
        if (value.isEmpty())
            raw.emptyKeys.append(key);
        raw.values.insert(key, value);
    }
    return raw;
}

// Compares in lower case because the catalogue ignores letter case: "TabSplit" followed by
// "tabsplit" returns "tabsplit". A key written three times is returned twice.
QStringList duplicates(const QStringList& keys)
{
    QSet<QString> seen;
    QStringList twice;
    for (const QString& key : keys) {
        if (seen.contains(key.toLower()))
            twice.append(key);
        seen.insert(key.toLower());
    }
    return twice;
}

// One-sided: returns what a has and b lacks, in a's order and with letter case counted. Callers
// run it both ways to prove two lists equal, and a failure prints the keys concerned.
QStringList difference(const QStringList& a, const QStringList& b)
{
    QStringList only;
    for (const QString& key : a) {
        if (!b.contains(key))
            only.append(key);
    }
    return only;
}

// The first two checks find keys the program needs but the file lacks; the third finds keys in the
// file that neither list names. A new key therefore has to be added to the file and to one of the
// lists together.
TEST(ShippedLanguages, EnglishHoldsEveryTextKeyAndEveryCaptionedControl)
{
    const RawFile english = readRaw(shippedLanguagesFolder() + "English.ini");
    EXPECT_EQ(difference(TextKeys, english.keys), QStringList()) << "text keys missing from English.ini";
    EXPECT_EQ(difference(ComponentKeys, english.keys), QStringList()) << "controls missing from English.ini";
    EXPECT_EQ(difference(english.keys, TextKeys + ComponentKeys), QStringList()) << "keys nothing uses";
    // These four texts are fixed word for word, so rewording them in English.ini fails here until
    // the expectation is changed too.
    EXPECT_EQ(english.values.value("MsgUpdateAvailable"), "New version available:");
    EXPECT_EQ(english.values.value("cmd_split_run"), "Split this PDF!");
    EXPECT_EQ(english.values.value("cmd_merge"), "Merge files!");
    EXPECT_EQ(english.values.value("cmd_mix_run"), "Mix files!");
}

// Further languages may ship. This test also guards the EachLanguage cases, which come from the
// same listing: a language missing there would simply have no cases and fail nothing.
TEST(ShippedLanguages, AtLeastFiveLanguagesShip)
{
    const QStringList names = LanguageFolder::listLanguages(shippedLanguagesFolder());
    for (const char* name : {"English", "German", "French", "Spanish", "Italian"})
        EXPECT_TRUE(names.contains(name)) << name;
}

// The parameter is a name from listLanguages(), without the extension, so the tests put ".ini"
// back to reach the file.
class EachLanguage : public ::testing::TestWithParam<QString> {};

// English is compared with itself as well; its key checks then hold trivially, but duplicates and
// empty values are still found.
TEST_P(EachLanguage, HasExactlyTheKeysOfEnglishWithoutDuplicatesOrEmptyValues)
{
    const RawFile english = readRaw(shippedLanguagesFolder() + "English.ini");
    const RawFile language = readRaw(shippedLanguagesFolder() + GetParam() + ".ini");
    // Both directions are needed: the first finds keys the translation lacks, the second finds
    // misspelt or outdated ones. A key that differs only in letter case shows up in both.
    EXPECT_EQ(difference(english.keys, language.keys), QStringList()) << "missing keys";
    EXPECT_EQ(difference(language.keys, english.keys), QStringList()) << "extra keys";
    EXPECT_EQ(duplicates(language.keys), QStringList()) << "keys written twice";
    EXPECT_EQ(language.emptyKeys, QStringList()) << "empty values remove keys";
}

TEST_P(EachLanguage, LoadsWithoutMessagesAndGivesEveryKeyAText)
{
    // A new catalogue for each language: loaded over English, a missing key would keep its English
    // text and go unnoticed.
    RecordingCatalogue r;
    r.catalogue.LoadTranslations(shippedLanguagesFolder() + GetParam() + ".ini");
    EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join('\n').toStdString();
    for (const QString& key : TextKeys + ComponentKeys)
        EXPECT_FALSE(r.catalogue.getTranslation(key).isEmpty()) << key.toStdString();
    // The catalogue holds one pair per key, so equal totals rule out extra keys. A key named twice
    // in the lists above would make the sum too large and fail as well.
    EXPECT_EQ(r.catalogue.FProperties().size(), TextKeys.size() + ComponentKeys.size());
}

// The texts of our own: English.ini gives the built-in texts, and a text naming a
// file keeps the place of its name in every language.
TEST_P(EachLanguage, OwnTextsKeepTheirPlaceholders)
{
    const RawFile language = readRaw(shippedLanguagesFolder() + GetParam() + ".ini");
    for (const QString& key : OwnTexts::keys()) {
        const QString english = OwnTexts::english(key);
        // Only the number of "%1" is compared, since word order may move it. A text without a
        // placeholder must not gain one, and a missing key counts as having none.
        EXPECT_EQ(language.values.value(key).count(QStringLiteral("%1")), english.count(QStringLiteral("%1")))
            << key.toStdString();
        // For English the whole text must equal the built-in one, so a change to either has to be
        // made in both places.
        if (GetParam() == QLatin1String("English")) {
            EXPECT_EQ(language.values.value(key), english) << key.toStdString();
        }
    }
}

// The folder is read when googletest builds its list of tests, before any test runs. The language
// name becomes part of the test name, which must be unique and made of ASCII letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Files, EachLanguage, ::testing::ValuesIn(LanguageFolder::listLanguages(shippedLanguagesFolder())),
                         [](const auto& testInfo) { return testInfo.param.toStdString(); });

}  // namespace
