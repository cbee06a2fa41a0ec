#pragma once

// Small helpers of the robustness tests: a work folder, file bytes, and the
// read-back of what an output holds.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

struct WorkFolder {
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    // Creates the folder `name` and returns it with a trailing separator.
    QString folder(const QString& name) const;
};

QByteArray bytesOf(const QString& path);
// The /Producer of the document information: where finishing writes the stamp.
QString producerOf(const QString& path);

// The page count qpdf's command line gives; -1 when it cannot open the file.
int cliPageCount(const QString& path);

// The system's text for an error number, as the writer reports it.
inline QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
