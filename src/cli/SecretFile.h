#pragma once

// Passwords for the subcommands come from files, never from the command line:
// the first line of the file ("-": standard input, read once for the whole run).

#include <QMap>
#include <QString>

class SecretFiles {
public:
    // The first line of the file named by `option`, without its line break.
    // Throws UsageError when the file is missing or unreadable, or its first line empty.
    QString firstLine(const QString& option, const QString& path);

private:
    QMap<QString, QString> read_;  // by path, so standard input is read once
};
