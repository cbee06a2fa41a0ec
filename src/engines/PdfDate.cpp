/*
 * Formats a time as a PDF date string with its offset from UTC.
 */
#include "engines/PdfDate.h"

#include <cstdlib>

QString pdfDate(const QDateTime& time)
{
    const int offset = time.offsetFromUtc();  // seconds east of UTC
    // The sign is written separately: -12600 seconds gives 210 minutes, written as -03'30'.
    const int minutes = std::abs(offset) / 60;
    return QStringLiteral("D:%1%2%3'%4'")
        .arg(time.toString(QStringLiteral("yyyyMMddHHmmss")))
        .arg(offset < 0 ? QChar(u'-') : QChar(u'+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString currentPdfDate() { return pdfDate(QDateTime::currentDateTime()); }
