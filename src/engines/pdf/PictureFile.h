#pragma once

// The bytes of a watermark picture. The path was chosen in the Protect Documents
// dialog, perhaps long ago, and is read again for every job: whatever it names
// now is looked at before it is opened. Only a regular file (links followed) of at
// most maxPictureFileBytes is read; a pipe would wait for a writer for ever, and a
// device such as /dev/zero never ends.

#include <QByteArray>
#include <QString>

// The whole file is held in memory while it is decoded, and a JPEG goes into every
// output unchanged, so each output grows by its size. 64 MB is far above any
// picture that serves as a watermark (a 24-megapixel photo as a high-quality JPEG
// is about 12 MB; a 16-megapixel picture with transparency stored as PNG without
// any compression is 64 MB) and keeps reading it well within a job's memory.
inline constexpr qint64 maxPictureFileBytes = qint64(64) * 1024 * 1024;

// The message a picture file at path is refused with before it is opened (it does
// not exist, is a folder, is not a regular file, or is too large); empty when it
// may be read. Looks at the file's attributes only.
QString pictureFileRefusal(const QString& path);

// The file's bytes. EOleException naming the file when it is refused as above, or
// cannot be opened or read; a file that changes into something else or grows past
// the limit between the look and the read is refused the same way.
QByteArray readPictureFile(const QString& path);
