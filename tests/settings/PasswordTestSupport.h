#pragma once

// What the password tests share: the password they store (shown nowhere: compare it with
// EXPECT_TRUE(a == b) only) and a check that a settings file does not give it away.

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QTemporaryFile>

namespace PasswordTestSupport {

// Letters, digits, a space and non-Latin letters, so every escaping path is exercised.
inline QString password()
{
    return QStringLiteral("Quartz-Heron 47 \u00fcber \u5bc6\u7801");
}

// True when `text` (a settings file) holds the password in any readable form: its UTF-8
// bytes, its Latin run before the first non-ASCII letter, or any value QSettings parses
// out of the file (which would undo INI escaping).
inline bool reveals(const QByteArray& text, const QString& secret)
{
    if (text.contains(secret.toUtf8()) || text.contains(QByteArrayLiteral("Quartz-Heron")))
        return true;
    QTemporaryFile copy;
    if (!copy.open())
        return true;
    copy.write(text);
    copy.close();
    QSettings parsed(copy.fileName(), QSettings::IniFormat);
    for (const QString& key : parsed.allKeys())
        if (parsed.value(key).toString().contains(secret))
            return true;
    return false;
}

}  // namespace PasswordTestSupport
