#pragma once

// The file-system steps of putting a complete output in place of its target,
// shared by the atomic writer and the replacement batch.

#include <QString>

class QFile;

// The file a write to `path` lands in: symbolic links are followed, as a program
// saving over a link is expected to replace the file it points to, not the link.
QString resolvedTarget(const QString& path);

// Puts the written data on the disk before the rename makes it the target: only
// needed when the rename replaces a file, whose old data a crash must not lose.
bool flushToDisk(QFile& file);

// A new, empty file beside `target`, hidden, with a name no other file has.
bool createTemporaryBeside(const QString& target, QFile& file);

QString systemReason(int error);

#if defined(Q_OS_LINUX)
// Gives the unnamed file behind fd the name `name`; 0 or the error. EEXIST when a
// file has it.
int linkUnnamed(int fd, const QByteArray& name);

// Where an unnamed file cannot be linked in (old kernels without the capability,
// no /proc): its content goes to a named temporary file, flushed and renamed
// over the target.
bool copyThroughNamedFile(int fd, const QString& target, QString& reason);

// Puts the complete unnamed file (its data already on the disk) over the file at
// target. Linking cannot replace a file, so it gets a hidden name of its own for
// the instant before the rename: the only moment at which a kill leaves something
// behind.
bool renameUnnamedOver(int fd, const QString& target, QString& reason);
#endif
