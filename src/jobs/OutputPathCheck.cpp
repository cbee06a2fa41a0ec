#include "jobs/OutputPathCheck.h"

#include "base/EngineError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <sys/stat.h>

#include <optional>
#include <vector>
#include <utility>

namespace {

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

struct FileIdentity {
    dev_t device;
    ino_t inode;
    mode_t mode;
};

// The file the name leads to, links followed; none when nothing is there (yet).
std::optional<FileIdentity> identityOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino, info.st_mode};
}

// The answers for the folders seen so far, within one check of a job's names:
// the outputs of a split share their folder, whose links are followed once.
using FolderAnswers = QHash<QString, bool>;

// A name in a process's table of open files (/dev/stdout, /dev/fd/1,
// /proc/self/fd/1): it stands for a stream the program was given, whatever it
// happens to lead to.
// /proc/<process>/fd or /proc/<process>/task/<thread>/fd. Compared part by part: a
// regular expression is compiled at run time, which costs a quiet merge 0.3 ms.
bool isFileTableFolder(const QString& folder)
{
    const QStringList parts = folder.split(QLatin1Char('/'));
    const auto named = [&](int index, const char* name) { return parts[index] == QLatin1String(name); };
    if (parts.size() == 4)
        return parts[0].isEmpty() && named(1, "proc") && !parts[2].isEmpty() && named(3, "fd");
    if (parts.size() == 6)
        return parts[0].isEmpty() && named(1, "proc") && !parts[2].isEmpty() && named(3, "task") && !parts[4].isEmpty()
               && named(5, "fd");
    return false;
}

bool isOpenStreamEntry(const QString& path, FolderAnswers& answers)
{
    const QString absoluteFolder = QFileInfo(path).absolutePath();
    if (const auto known = answers.constFind(absoluteFolder); known != answers.constEnd())
        return *known;
    const bool entry = isFileTableFolder(QFileInfo(absoluteFolder).canonicalFilePath());
    answers.insert(absoluteFolder, entry);
    return entry;
}

bool leadsThroughOpenStream(const QString& path, FolderAnswers& answers)
{
    QString hop = path;
    for (int hops = 0; hops < 40; ++hops) {
        if (isOpenStreamEntry(hop, answers))
            return true;
        const QFileInfo info(hop);
        if (!info.isSymLink())
            return false;
        hop = info.symLinkTarget();
    }
    return false;
}

void requireValidName(const QString& name)
{
    if (!survivesFileNameEncoding(name))
        throw FolioweaveError(invalidFileNameMessage(shown(name)));
}

}  // namespace

bool survivesFileNameEncoding(const QString& name)
{
    return QFile::decodeName(QFile::encodeName(name)) == name;
}

QString invalidFileNameMessage(const QString& name)
{
    return name + QStringLiteral(" is not a valid file name in this locale; rename the file or choose another name.");
}

void requireSafeOutputs(const QStringList& outputs, const QStringList& sources)
{
    std::vector<std::pair<FileIdentity, QString>> read;
    for (const QString& source : sources) {
        requireValidName(source);
        if (const auto identity = identityOf(source))
            read.emplace_back(*identity, source);
    }
    FolderAnswers folders;
    for (const QString& output : outputs) {
        requireValidName(output);
        const QString notRegular = shown(output) + QStringLiteral(" is not a regular file; choose another output file.");
        if (leadsThroughOpenStream(output, folders))
            throw FolioweaveError(notRegular);
        const auto identity = identityOf(output);
        if (!identity)
            continue;  // a new file
        if (!S_ISREG(identity->mode))
            throw FolioweaveError(notRegular);
        for (const auto& [source, name] : read)
            if (source.device == identity->device && source.inode == identity->inode)
                throw FolioweaveError(shown(output) + QStringLiteral(" would replace ") + shown(name)
                                      + QStringLiteral(", one of the files being read; choose another output name or folder."));
    }
}
