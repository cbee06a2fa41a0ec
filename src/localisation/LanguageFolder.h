#pragma once

#include <QString>
#include <QStringList>

class QLocale;

// The folder of language files and the choice of the file to load, without any
// widget: the main window fills its selector and falls back to English with these.
namespace LanguageFolder {

inline const QString EnglishLanguage = QStringLiteral("English");
inline const QString FileSuffix = QStringLiteral(".ini");

// `dataFolder` (ending with a separator) followed by "languages/".
QString languagesFolderIn(const QString& dataFolder);

// A file's language name: its file name up to, not including, its first ".".
QString languageName(const QString& fileName);

// The language names of the "*.ini" files directly in `folder`, in the order in
// which the folder listing returns them (not sorted). Only files count: folders,
// hidden files and special files (devices, pipes, broken links) are skipped. The
// extension must be written ".ini" exactly, so every listed name can be loaded
// on a file system that tells letter case apart. A missing folder gives no names.
QStringList listLanguages(const QString& folder);

// The position to select for `language`: the last entry equal to it exactly
// (letter case counts), or -1 when no entry is.
int selectorIndex(const QStringList& names, const QString& language);

// The language name among `names` that is the language of `locale` in English
// ("German" for de_AT), or "English" when none is: the choice of a first start.
QString languageForLocale(const QStringList& names, const QLocale& locale);

// The two-letter code of a language name ("de" for "German"); empty when the name
// is not the English name of a language.
QString languageCode(const QString& name);

// `folder` + `name` + ".ini".
QString languageFilePath(const QString& folder, const QString& name);

// Whether a language file exists at `path` (a regular file; a folder of that name
// does not count).
bool languageFileExists(const QString& path);

// The file applyLanguage loads for `name`. An empty name or one holding a path
// separator counts as a language without a file.
struct LanguageChoice {
    QString language;  // the language in use from now on
    QString path;      // the file to load (may be missing when even English is)
    // The wanted file was missing: "English" is to be stored as the language and
    // the selector hidden for the rest of the run.
    bool fellBackToEnglish = false;
};
LanguageChoice chooseLanguageFile(const QString& folder, const QString& name);

}  // namespace LanguageFolder
