/*
 * Turns the split job's page-range text into page lists: the text is cut into groups, and each
 * group is then read into entries, with only the ends of ranges converted to numbers here.
 */
#include "jobs/PageRanges.h"

#include "base/EngineError.h"
#include "base/IntConversion.h"
#include "engines/pdf/PageRange.h"

QStringList pageRangeGroups(const QString& text)
{
    return text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

QString listIndexMessage(int index)
{
    return QStringLiteral("List index out of bounds (%1)").arg(index);
}

PageList readPageGroup(const QString& group, const std::function<void(const QString& item)>& reversed)
{
    PageList list;
    for (const PageRangeItem& item : pageRangeItems(group, Qt::SkipEmptyParts)) {
        PageListEntry entry;
        if (!item.isRange()) {
            entry.text = item.text;
            list.entryCount += 1;
            list.entries.push_back(std::move(entry));
            continue;
        }
        const QStringList& pieces = item.ends;
        if (pieces.isEmpty())
            throw FolioweaveError(listIndexMessage(0), QStringLiteral("EStringListError"));
        const qint32 first = StrToInt(pieces[0]);
        // Checked after the first end is converted, so a bad first number is reported ahead of a
        // missing second one.
        if (pieces.size() < 2)
            throw FolioweaveError(listIndexMessage(1), QStringLiteral("EStringListError"));
        const qint32 last = StrToInt(pieces[1]);  // pieces after the second are ignored
        // Equal ends pass: "4-4" becomes a range of 4 - 4 + 1 = 1 page, while "5-3" goes to the
        // callback, if there is one, and leaves entryCount alone.
        if (first > last) {
            if (reversed)
                reversed(item.text);
            continue;
        }
        entry.isRange = true;
        entry.first = first;
        entry.last = last;
        list.entryCount += entry.size();
        list.entries.push_back(std::move(entry));
    }
    return list;
}
