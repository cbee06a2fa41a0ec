/*
 * Reads a password from the first line of a file or of standard input and remembers it by path, so
 * a later request for the same path does no reading. Failures leave as UsageError and are not
 * remembered.
 */
#include "cli/SecretFile.h"

#include "cli/SubcommandOptions.h"

#include <QFile>

QString SecretFiles::firstLine(const QString& option, const QString& path)
{
    const auto known = read_.constFind(path);
    if (known != read_.constEnd())
        return *known;
    QFile file;
    const bool fromInput = path == QLatin1String("-");
    const bool opened =
        fromInput ? file.open(stdin, QIODevice::ReadOnly) : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    const QString shown = fromInput ? QStringLiteral("standard input") : QStringLiteral("'%1'").arg(path);
    // The empty path is tested too, so it ends here whatever the open returned.
    if (path.isEmpty() || !opened)
        throw UsageError{QStringLiteral("%1: cannot read %2: %3").arg(option, shown, file.errorString()), false};
    QByteArray line = file.readLine();
    if (line.isEmpty() && file.error() != QFileDevice::NoError)
        throw UsageError{QStringLiteral("%1: cannot read %2: %3").arg(option, shown, file.errorString()), false};
    // Strips both kinds of line end, so "abc\r\n" gives "abc"; spaces stay part of the password.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        throw UsageError{QStringLiteral("%1: the first line of %2 is empty; it should hold the password").arg(option, shown),
                         false};
    const QString password = QString::fromUtf8(line);
    read_.insert(path, password);
    return password;
}
