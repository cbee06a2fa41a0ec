#pragma once

#include <QDateTime>
#include <QString>

// A time in the date form of PDF files: "D:YYYYMMDDHHmmSS+HH'mm'" (or "-HH'mm'"),
// in the time's own zone with its offset from UTC.
QString pdfDate(const QDateTime& time);
inline QString toPdfDate(const QDateTime& time)
{
    return pdfDate(time);
}
// The current local time in that form, read from the clock at each call. The time
// zone is looked up again too (a change of TZ shows at once), unless the caller
// has just done so with an earlier call.
enum class ZoneLookup { Again, AsJustLookedUp };
QString currentPdfDate(ZoneLookup zone = ZoneLookup::Again);
