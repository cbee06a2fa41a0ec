/*
 * Follows the /proc/self/exe link to the running program's folder and derives the private folder
 * from it by a relative path fixed at build time.
 */
#include "base/ProgramFolders.h"

#include "FolioweaveBuild.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QStringList programPartFolders()
{
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    if (exe.isEmpty())
        return {};
    const QString folder = QFileInfo(exe).absolutePath();
    return {folder, QDir::cleanPath(folder + QStringLiteral("/" FOLIOWEAVE_PRIVATE_DIR_FROM_PROGRAM))};
}
