/*
 * Turns language names into file paths and back, and picks the file to load. Paths are joined as
 * plain text, so a folder passed in must already end with its separator, as the result of
 * languagesFolderIn does. Nothing is cached: each listing or existence check asks the file system
 * again.
 */
#include "localisation/LanguageFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QLocale>
#include <QFileInfo>

namespace LanguageFolder {

QString languagesFolderIn(const QString& dataFolder)
{
    return dataFolder + QStringLiteral("languages/");
}

// "German.old.ini" gives "German", and so does "German.ini"; a list can therefore hold the same
// name twice.
QString languageName(const QString& fileName)
{
    const qsizetype dot = fileName.indexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.left(dot);
}

QStringList listLanguages(const QString& folder)
{
    QStringList names;
    if (folder.isEmpty())
        return names;
    // No QDir::Hidden, no QDir::System; QDirIterator keeps the listing's own order.
    QDirIterator it(folder, {QStringLiteral("*") + FileSuffix}, QDir::Files | QDir::CaseSensitive | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        names.append(languageName(it.fileName()));
    }
    return names;
}

// With duplicates the later one wins: "English" in {English, German, English} gives 2.
int selectorIndex(const QStringList& names, const QString& language)
{
    return static_cast<int>(names.lastIndexOf(language));
}

QString languageFilePath(const QString& folder, const QString& name)
{
    return folder + name + FileSuffix;
}

bool languageFileExists(const QString& path)
{
    return QFileInfo(path).isFile();
}

// The C locale is ruled out because its language is also called "C", which a file "C.ini" would
// otherwise match.
QString languageForLocale(const QStringList& names, const QLocale& locale)
{
    const QString wanted = QLocale::languageToString(locale.language());
    for (const QString& name : names)
        if (name.compare(wanted, Qt::CaseInsensitive) == 0 && locale.language() != QLocale::C)
            return name;
    return EnglishLanguage;
}

// Tries each language Qt knows, ignoring letter case. A language without a two-letter code also
// gives an empty result.
QString languageCode(const QString& name)
{
    for (int value = QLocale::AnyLanguage + 1; value <= QLocale::LastLanguage; ++value) {
        const auto language = static_cast<QLocale::Language>(value);
        if (language != QLocale::C && QLocale::languageToString(language).compare(name, Qt::CaseInsensitive) == 0)
            return QLocale::languageToCode(language, QLocale::ISO639Part1);
    }
    return {};
}

LanguageChoice chooseLanguageFile(const QString& folder, const QString& name)
{
    LanguageChoice choice{name, languageFilePath(folder, name), false};
    // A stored name is only ever a file name: one that would leave the folder (or
    // an empty one) is treated like a language whose file is gone.
    const bool plainName = !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
    // The English path is not checked in turn, so the flag is also set when "English" itself was
    // asked for and is missing.
    if (!plainName || !languageFileExists(choice.path)) {
        choice.language = EnglishLanguage;
        choice.path = languageFilePath(folder, EnglishLanguage);
        choice.fellBackToEnglish = true;
    }
    return choice;
}

}  // namespace LanguageFolder
