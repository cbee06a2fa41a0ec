#include "shell/AppPaths.h"

#include "FolioweaveBuild.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace AppPaths {

QString executableFolder()
{
    QString folder = QCoreApplication::applicationDirPath();
    if (folder.isEmpty())
        folder = QDir::currentPath();
    return QDir::cleanPath(folder) + QLatin1Char('/');
}

QString dataFolder()
{
    const QString beside = executableFolder();
    if (QFileInfo(beside + QStringLiteral("languages")).isDir() || QFileInfo::exists(beside + QStringLiteral("testFile.pdf")))
        return beside;
    // Installed layout: <prefix>/bin/folioweave and <prefix>/share/folioweave, wherever the prefix now is.
    const QString relative = QDir::cleanPath(beside + QStringLiteral("../share/folioweave")) + QLatin1Char('/');
    if (QFileInfo(relative).isDir())
        return relative;
    const QString configured = QStringLiteral(FOLIOWEAVE_DATA_DIR) + QLatin1Char('/');
    if (QFileInfo(configured).isDir())
        return configured;
    return beside;
}

}  // namespace AppPaths
