#pragma once

#include <QString>
#include <QStringList>

// Checks made before a job writes anything, so that a job either refuses at once or
// writes only what it should:
// - every name, source or output, is one the file system can be given as it is: a
//   name whose characters do not come back the same from the system's bytes would
//   make the job read or write a file of another name;
// - every output that exists already is a regular file (links followed): writing
//   one would put a new regular file in the place of a device, a pipe, a socket or
//   a folder; an open stream such as /dev/stdout is not a file to replace either;
// - no output is one of the job's sources (the same file on the disk, through a
//   link, another name or the numbered names of split and mix): writing it would
//   destroy what the job is still reading.
// Throws FolioweaveError with a message naming the path on the first name refused.
void requireSafeOutputs(const QStringList& outputs, const QStringList& sources);

// "<name> is not a valid file name in this locale; ...", also used by the command line.
QString invalidFileNameMessage(const QString& name);

// True when the name's characters survive the system's encoding of file names unchanged.
bool survivesFileNameEncoding(const QString& name);
