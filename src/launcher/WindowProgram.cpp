/*
 * Searches the folders from programPartFolders() in their order and replaces the running process
 * with the first executable regular file of the fixed name. The path is looked up afresh on each
 * start.
 */
#include "launcher/WindowProgram.h"

#include "base/ProgramFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const QString kWindowProgram = QStringLiteral("folioweave-window");

}  // namespace

QString windowProgramPath()
{
    for (const QString& folder : programPartFolders()) {
        const QFileInfo info(QDir(folder).filePath(kWindowProgram));
        if (info.isFile() && info.isExecutable())
            return info.absoluteFilePath();
    }
    return QString();
}

int startWindowProgram(char** argv)
{
    const QString path = windowProgramPath();
    if (path.isEmpty()) {
        std::fprintf(stderr, "Folioweave: the window program %s is missing; reinstall Folioweave.\n", qPrintable(kWindowProgram));
        return 1;
    }
    // Held in a variable because both execv and the message after it use its bytes.
    const QByteArray file = QFile::encodeName(path);
    ::execv(file.constData(), argv);
    // execv returns only on failure, so errno holds its reason here.
    std::fprintf(stderr, "Folioweave: the window program \"%s\" cannot be started: %s\n", file.constData(), std::strerror(errno));
    return 1;
}
