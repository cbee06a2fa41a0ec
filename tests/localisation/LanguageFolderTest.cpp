// The language folder: which files are languages, in which order, and which file
// is loaded for a name.

#include "LanguageTestSupport.h"

#include "localisation/LanguageFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The cut is at the first dot, not the last: "Deutsch.alt.ini" gives "Deutsch", and a name without
// a dot comes back whole. Two files can therefore share one language name.
TEST(LanguageName, IsTheFileNameUpToTheFirstDot)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {"English.ini", "English"},
        {"Deutsch.alt.ini", "Deutsch"},
        {QString::fromUtf8("Français.ini"), QString::fromUtf8("Français")},
        {"NoDot", "NoDot"},
    };
    for (const auto& [file, name] : cases)
        EXPECT_EQ(LanguageFolder::languageName(file), name) << file.toStdString();
}

// Every test of this fixture gets a fresh, empty temporary folder and puts in it just the entries
// it needs.
class Folder : public ::testing::Test {
protected:
    // A failed assertion in SetUp makes googletest skip the test body, so no test goes on to write
    // to an invalid path.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Ends with a separator because file names are appended to it by plain concatenation, here and
    // in the expected paths.
    QString folder() const { return dir.path() + QLatin1Char('/'); }
    void touch(const QString& name) { writeBytes(folder() + name, "k=v\n"); }
    // The names of the plain "*.ini" files in the order the system's own directory
    // reading returns them: the order the selector must show.
    QStringList systemOrder() const
    {
        QStringList names;
        DIR* d = ::opendir(QFile::encodeName(dir.path()).constData());
        while (dirent* entry = ::readdir(d)) {
            const QString name = QFile::decodeName(entry->d_name);
            // Starts zeroed so that a failing stat leaves mode 0, which S_ISREG rejects. stat
            // follows links, so it fails for "Broken.ini", whose target does not exist.
            struct stat info {};
            ::stat(QFile::encodeName(folder() + name).constData(), &info);
            // endsWith compares letter case, which keeps "Upper.INI" out. The file type test drops
            // folders and pipes whose names would fit.
            if (S_ISREG(info.st_mode) && name.endsWith(".ini") && !name.startsWith('.'))
                names.append(LanguageFolder::languageName(name));
        }
        ::closedir(d);
        return names;
    }
    QTemporaryDir dir;
};

TEST_F(Folder, ListsOnlyVisibleIniFilesInListingOrder)
{
    for (const char* name : {"Zulu.ini", "English.ini", "German.ini", "Deutsch.alt.ini", "Alpha.ini"})
        touch(name);
    touch(".Hidden.ini");
    touch("readme.txt");
    touch("Upper.INI");  // would not load as "Upper" + ".ini" on this file system
    // Contains ".ini" but does not end with it, so a search for the suffix anywhere in the name
    // would wrongly list it.
    touch("English.ini.bak");
    // This folder, the dangling link and the pipe below all have fitting names; they can be told
    // from language files by their type alone.
    ASSERT_TRUE(QDir(dir.path()).mkdir("Folder.ini"));
    ASSERT_EQ(::symlink("missing-target.ini", QFile::encodeName(folder() + "Broken.ini").constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder() + "Pipe.ini").constData(), 0600), 0);

    const QStringList names = LanguageFolder::listLanguages(folder());
    // The order depends on the file system, so it is compared with a second reading of the same
    // folder. The sorted copy below then checks the names against a fixed list, which would also
    // expose a mistake shared by both readings.
    EXPECT_EQ(names, systemOrder());
    QStringList sorted = names;
    sorted.sort();
    EXPECT_EQ(sorted, (QStringList{"Alpha", "Deutsch", "English", "German", "Zulu"}));
}

// A path that does not exist and a null string both give an empty list, not an error.
TEST_F(Folder, MissingFolderGivesNoLanguages)
{
    EXPECT_TRUE(LanguageFolder::listLanguages(folder() + "nowhere/").isEmpty());
    EXPECT_TRUE(LanguageFolder::listLanguages(QString()).isEmpty());
}

// "German" stands at 1 and 3 and the result is 3, so a search from the front would fail here. No
// match, or an empty list, gives -1.
TEST(SelectorIndex, TheLastExactMatchCounts)
{
    const QStringList names{"English", "German", "english", "German"};
    EXPECT_EQ(LanguageFolder::selectorIndex(names, "German"), 3);
    EXPECT_EQ(LanguageFolder::selectorIndex(names, "English"), 0);
    EXPECT_EQ(LanguageFolder::selectorIndex(names, "GERMAN"), -1) << "letter case counts";
    EXPECT_EQ(LanguageFolder::selectorIndex({}, "English"), -1);
}

// A wanted name counts only if a regular file with exactly that name plus ".ini" exists; otherwise
// language and path both switch to English and the flag is set. Asking for "English" itself leaves
// the flag false, so the flag tells a fallback from a real choice.
TEST_F(Folder, ChoosesTheWantedFileOrFallsBackToEnglish)
{
    touch("English.ini");
    touch("German.ini");
    touch("Deutsch.alt.ini");
    ASSERT_TRUE(QDir(dir.path()).mkdir("Folder.ini"));

    struct Case {
        QString wanted, language, file;
        bool fellBack;
    };
    // The last row spells a path that leads out of the folder and back to the existing
    // "German.ini". It must still fall back: a wanted name is a plain name, never a path.
    const std::vector<Case> cases = {
        {"German", "German", "German.ini", false},
        {"English", "English", "English.ini", false},
        {"Klingon", "English", "English.ini", true},
        {"Deutsch", "English", "English.ini", true},  // only "Deutsch.alt.ini" exists
        {"german", "English", "English.ini", true},   // the file system tells case apart
        {"Folder", "English", "English.ini", true},   // a folder is not a language file
        {"", "English", "English.ini", true},
        {"../" + QFileInfo(dir.path()).fileName() + "/German", "English", "English.ini", true},
    };
    for (const Case& c : cases) {
        const auto choice = LanguageFolder::chooseLanguageFile(folder(), c.wanted);
        EXPECT_EQ(choice.language, c.language) << c.wanted.toStdString();
        EXPECT_EQ(choice.path, folder() + c.file) << c.wanted.toStdString();
        EXPECT_EQ(choice.fellBackToEnglish, c.fellBack) << c.wanted.toStdString();
    }
}

// The folder is empty here, so the returned path names a file that does not exist. Choosing
// reports no error for that; the later load does.
TEST_F(Folder, FallbackStillNamesTheEnglishFileWhenItIsMissingToo)
{
    const auto choice = LanguageFolder::chooseLanguageFile(folder(), "German");
    EXPECT_TRUE(choice.fellBackToEnglish);
    EXPECT_EQ(choice.path, folder() + "English.ini");
    // Loading it then gives the missing-file message with that path.
    RecordingCatalogue r;
    r.catalogue.LoadTranslations(choice.path);
    // Comparing the whole list also proves that there is exactly one message and that no reason
    // follows the path.
    EXPECT_EQ(r.messages, QStringList{"Unable to load language file " + folder() + "English.ini"});
}

// Both functions only join strings: the results are expected although nothing creates these
// folders, and each folder argument already ends with a separator.
TEST(LanguagesFolder, LiesInTheDataFolder)
{
    EXPECT_EQ(LanguageFolder::languagesFolderIn("/opt/app/"), "/opt/app/languages/");
    EXPECT_EQ(LanguageFolder::languageFilePath("/opt/app/languages/", "German"), "/opt/app/languages/German.ini");
}

// A first start takes the desktop's language when a file is there for it.
TEST(FirstStartLanguage, IsTheDesktopsLanguageWhenAFileIsThereForIt)
{
    const QStringList shipped{"English", "German", "French", "Spanish", "Italian"};
    // Each row has its own list of names, because the result depends on which languages are
    // present as well as on the locale.
    const struct {
        const char* locale;
        QStringList names;
        const char* language;
    } cases[] = {
        {"de_DE", shipped, "German"},
        {"de_AT", shipped, "German"},  // the language counts, not the country
        {"fr_CA", shipped, "French"},
        {"es_MX", shipped, "Spanish"},
        {"it_IT", shipped, "Italian"},
        {"en_GB", shipped, "English"},
        {"pt_BR", shipped, "English"},  // no file for it
        {"C", shipped, "English"},
        {"de_DE", {"English", "german"}, "german"},  // the name as listed
        {"nl_NL", {"English", "Dutch"}, "Dutch"},    // any language file named in English
        {"de_DE", {}, "English"},
    };
    // The locale's language is matched by its English name, ignoring letter case, and the listed
    // spelling is returned: "de_DE" finds "german" and gives "german". Without a match the result
    // is "English", even when the list is empty and does not contain it.
    for (const auto& c : cases)
        EXPECT_EQ(LanguageFolder::languageForLocale(c.names, QLocale(QString::fromLatin1(c.locale))),
                  QString::fromLatin1(c.language))
            << c.locale << " among " << c.names.join(',').toStdString();
}

// The name must be the English one, in any letter case: "german" gives "de", while the native
// "Deutsch" gives an empty code. "C" must give an empty code too, although Qt has a locale of that
// name.
TEST(QtLanguageCode, IsTheTwoLetterCodeOfTheLanguagesEnglishName)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {"German", "de"}, {"French", "fr"}, {"Spanish", "es"}, {"Italian", "it"}, {"English", "en"},
        {"german", "de"}, {"Deutsch", ""},  {"", ""},          {"C", ""},
    };
    for (const auto& [name, code] : cases)
        EXPECT_EQ(LanguageFolder::languageCode(name), code) << name.toStdString();
}

}  // namespace
