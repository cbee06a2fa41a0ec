/*
 * Finds the data folder by testing candidate folders on disk in a fixed order, the first match
 * winning; nothing is cached, so each call looks again.
 */
#include "shell/AppPaths.h"

#include "FolioweaveBuild.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace AppPaths {

QString executableFolder()
{
    QString folder = QCoreApplication::applicationDirPath();
    // Without a QCoreApplication object the path is empty, so the working directory stands in.
    if (folder.isEmpty())
        folder = QDir::currentPath();
    return QDir::cleanPath(folder) + QLatin1Char('/');
}

QString dataFolder()
{
    return dataFolderFor(executableFolder());
}

QString dataFolderFor(const QString& programFolder)
{
    const QString& beside = programFolder;
    if (QFileInfo(beside + QStringLiteral("languages")).isDir() || QFileInfo::exists(beside + QStringLiteral("testFile.pdf")))
        return beside;
    // Installed layout: <prefix>/bin/folioweave and <prefix>/share/folioweave, wherever the prefix now is.
    const QString relative = QDir::cleanPath(beside + QStringLiteral("../share/folioweave")) + QLatin1Char('/');
    // From "/opt/x/bin/" this tests "/opt/x/share/folioweave/"; cleanPath resolves the ".." as
    // text only, so the folder may not exist.
    if (QFileInfo(relative).isDir())
        return relative;
    // The window program, in the private folder <prefix>/lib/folioweave.
    const QString fromPrivate = QDir::cleanPath(beside + QStringLiteral(FOLIOWEAVE_DATA_FROM_PRIVATE_DIR)) + QLatin1Char('/');
    if (QFileInfo(fromPrivate).isDir())
        return fromPrivate;
    const QString configured = QStringLiteral(FOLIOWEAVE_DATA_DIR) + QLatin1Char('/');
    if (QFileInfo(configured).isDir())
        return configured;
    // Nothing matched: the result is then still a path, so it does not prove that the data exists.
    return beside;
}

}  // namespace AppPaths
