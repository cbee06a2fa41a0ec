/*
 * Turns the module's file name into a usable reader: the folders are searched in order, the
 * library is loaded, its interface version is compared, and only then is it asked for its reader.
 * Success in the usual search is remembered and answers later calls at once. A failure is not
 * remembered, so the next call searches again. Reasons for a failure travel up as text and end in
 * one exception that names the picture and the module.
 */
#include "engines/pdf/PictureReaderLoader.h"

#include "base/EngineError.h"
#include "base/ProgramFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

#include <mutex>

// FOLIOWEAVE_PICTURE_READER_FILE: the module's file name, from the build.

namespace {

// Guards both variables below. The two public functions that use them take it; the helpers run
// with it already held and must not lock it again, as it is not recursive.
std::mutex loaderMutex;
const picture::Reader* loadedReader = nullptr;  // the usual search's result, kept for good
QString testFolder;

QStringList searchFolders()
{
    if (!testFolder.isEmpty())
        return {testFolder};
    return programPartFolders();
}

// The reader of the module at path; null with *why set when it cannot be used.
const picture::Reader* loadFrom(const QString& path, QString* why)
{
    QLibrary library(path);
    if (!library.load()) {
        *why = library.errorString();
        return nullptr;
    }
    const auto version = reinterpret_cast<picture::VersionFunction>(library.resolve(picture::versionSymbol));
    const auto reader = reinterpret_cast<picture::ReaderFunction>(library.resolve(picture::readerSymbol));
    if (!version || !reader) {
        library.unload();
        *why = QStringLiteral("it is no picture reader of this program");
        return nullptr;
    }
    // Compared before the reader is asked for, since a module built for another version may lay
    // out its reader differently.
    const int found = version();
    if (found != picture::interfaceVersion) {
        library.unload();
        *why = QStringLiteral("it was built for interface version %1, this program needs version %2")
                   .arg(found)
                   .arg(picture::interfaceVersion);
        return nullptr;
    }
    const picture::Reader* result = reader();
    if (!result) {
        library.unload();
        *why = QStringLiteral("it gave no reader");
    }
    return result;  // the library stays loaded: QLibrary's destructor does not unload it
}

const picture::Reader* load(QString* module, QString* why)
{
    const QString name = pictureReaderFileName();
    const QStringList folders = searchFolders();
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(name);
        // The first folder that has the file decides. If that module cannot be used, the search
        // does not go on to the next folder, and the message names the module that failed.
        if (!QFileInfo::exists(path))
            continue;
        *module = QDir::toNativeSeparators(path);
        return loadFrom(path, why);
    }
    *module = name;
    QStringList shown;
    for (const QString& folder : folders)
        shown << QLatin1Char('"') + QDir::toNativeSeparators(folder) + QLatin1Char('"');
    *why = shown.isEmpty() ? QStringLiteral("the program's own folder is unknown")
                           : QStringLiteral("not found in %1").arg(shown.join(QStringLiteral(" or ")));
    return nullptr;
}

}  // namespace

QString pictureReaderFileName()
{
    return QStringLiteral(FOLIOWEAVE_PICTURE_READER_FILE);
}

const picture::Reader& pictureReaderFor(const QString& picturePath)
{
    std::lock_guard<std::mutex> lock(loaderMutex);
    // A test folder bypasses the remembered reader, and below its result is not stored, so the
    // usual search's reader is still there once the folder is emptied.
    if (testFolder.isEmpty() && loadedReader)
        return *loadedReader;
    QString module;
    QString why;
    const picture::Reader* reader = load(&module, &why);
    if (!reader)
        throw EOleException(
            QStringLiteral("The watermark picture \"%1\" cannot be read: the picture reader \"%2\" could not be loaded (%3).")
                .arg(QDir::toNativeSeparators(picturePath), module, why));
    if (testFolder.isEmpty())
        loadedReader = reader;
    return *reader;
}

void setPictureReaderFolderForTesting(const QString& folder)
{
    // Readers handed out earlier stay valid, because changing the folder unloads nothing.
    std::lock_guard<std::mutex> lock(loaderMutex);
    testFolder = folder;
}
