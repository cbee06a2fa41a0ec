/*
 * Compares two version texts from the leftmost position on, as numbers, and lets the first
 * difference decide.
 */
#include "update/VersionCompare.h"

#include "base/IntConversion.h"

#include <QStringList>

int versionPartValue(const QString& part)
{
    qint32 value = 0;
    return tryStrToInt(part, value) ? value : 0;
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
