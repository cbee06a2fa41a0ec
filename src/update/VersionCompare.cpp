#include "update/VersionCompare.h"

#include <QStringList>
#include <limits>

int versionPartValue(const QString& part)
{
    qsizetype i = 0;
    while (i < part.size() && part.at(i) == u' ')
        ++i;
    bool negative = false;
    if (i < part.size() && (part.at(i) == u'+' || part.at(i) == u'-')) {
        negative = part.at(i) == u'-';
        ++i;
    }
    if (i == part.size())
        return 0;
    qint64 value = 0;
    for (; i < part.size(); ++i) {
        const QChar c = part.at(i);
        if (c < u'0' || c > u'9')
            return 0;
        value = value * 10 + (c.unicode() - u'0');
        if (value > qint64(std::numeric_limits<int>::max()) + (negative ? 1 : 0))
            return 0;
    }
    return int(negative ? -value : value);
}

bool isNewerVersion(const QString& candidate, const QString& current)
{
    const QStringList a = candidate.split(u'.');
    const QStringList b = current.split(u'.');
    for (int position = 0; position < 3; ++position) {
        const int x = position < a.size() ? versionPartValue(a.at(position)) : 0;
        const int y = position < b.size() ? versionPartValue(b.at(position)) : 0;
        if (x > y)
            return true;
        if (x < y)
            return false;
    }
    return false;
}
