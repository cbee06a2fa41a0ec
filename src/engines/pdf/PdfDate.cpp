#include "engines/pdf/PdfDate.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

QString pdfDate(const QDateTime& time)
{
    const int offset = time.offsetFromUtc();  // seconds east of UTC
    const int minutes = std::abs(offset) / 60;
    return QStringLiteral("D:%1%2%3'%4'")
        .arg(time.toString(QStringLiteral("yyyyMMddHHmmss")))
        .arg(offset < 0 ? QChar(u'-') : QChar(u'+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString currentPdfDate(ZoneLookup zone)
{
#if defined(Q_OS_UNIX)
    // What QDateTime does for the local time (the zone looked up again, so a change
    // of TZ shows at once), without its formatting machinery, which costs more than
    // the rest of finishing a small output.
    if (zone == ZoneLookup::Again)
        tzset();
    // Not time(): it reads the kernel's coarse clock, up to a tick behind the
    // precise one QDateTime and everything else reads, so near a second's end the
    // stamp would name the second before.
    timespec precise{};
    clock_gettime(CLOCK_REALTIME, &precise);
    const time_t now = precise.tv_sec;
    struct tm local {};
    if (localtime_r(&now, &local)) {
        const long offset = local.tm_gmtoff;                                   // seconds east of UTC
        const long minutes = std::min(std::labs(offset) / 60, 99L * 60 + 59);  // zones are within a day
        char text[40];
        std::snprintf(text, sizeof text, "D:%04d%02d%02d%02d%02d%02d%c%02ld'%02ld'", local.tm_year + 1900, local.tm_mon + 1,
                      local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, offset < 0 ? '-' : '+', minutes / 60,
                      minutes % 60);
        return QString::fromLatin1(text);
    }
#endif
    (void)zone;
    return pdfDate(QDateTime::currentDateTime());
}
