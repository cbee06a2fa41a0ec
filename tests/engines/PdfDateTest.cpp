// The current date in PDF form, made without QDateTime, must read exactly as
// QDateTime's local time does, in whatever zone TZ names at the moment.

#include "engines/pdf/PdfDate.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <ctime>

namespace {

class ZoneScope {
public:
    ZoneScope()
        : saved_(qgetenv("TZ"))
        , had_(qEnvironmentVariableIsSet("TZ"))
    {}
    ~ZoneScope()
    {
        if (had_)
            qputenv("TZ", saved_);
        else
            qunsetenv("TZ");
        tzset();
    }
    void set(const char* zone)
    {
        qputenv("TZ", zone);
        tzset();
    }

private:
    QByteArray saved_;
    bool had_;
};

TEST(PdfDate, CurrentDateReadsAsQDateTimeLocalTime)
{
    ZoneScope scope;
    // Whole and half hours on both sides of UTC, and zones with summer time.
    for (const char* zone :
         {"UTC0", "FWA-5:30", "NST3:30", "AAA+12", "BBB-14", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0"}) {
        scope.set(zone);
        QString ours, qts;
        for (int attempt = 0; attempt < 3; ++attempt) {  // both read within one second
            ours = currentPdfDate();
            qts = pdfDate(QDateTime::currentDateTime());
            if (ours == qts)
                break;
        }
        EXPECT_EQ(ours.toStdString(), qts.toStdString()) << zone;
    }
}

}  // namespace
