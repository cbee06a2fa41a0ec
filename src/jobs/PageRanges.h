#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>
#include <functional>

// The page-range text of the split job: groups separated by ";" (one output file
// each), items separated by ",", an item "a-b" naming the pages a to b. Empty
// pieces are dropped at every level and no blank is trimmed. The items are read as
// every page-range text is (engines/pdf/PageRange.h).

// The groups of the text, in order (empty pieces dropped).
QStringList pageRangeGroups(const QString& text);

// One entry of a group's page list: a single item kept as its text (converted only
// when its page is taken), or the already converted range first..last.
struct PageListEntry {
    bool isRange = false;
    QString text;
    qint32 first = 0;
    qint32 last = 0;
    qint64 size() const { return isRange ? qint64(last) - first + 1 : 1; }
};

// A group's page list. A range is kept as its two ends, so "1-999999999" costs no
// more than "1-2"; `entryCount` is the length the list has when written out.
struct PageList {
    QVector<PageListEntry> entries;
    qint64 entryCount = 0;
};

// Reads one group. A range whose first number is above its second is reported
// through `reversed` (with the item's text) at once and adds nothing. A piece that
// is not a whole number throws EConvertError; a range item without a second piece
// ("2-") throws the list error "List index out of bounds (1)".
PageList readPageGroup(const QString& group, const std::function<void(const QString& item)>& reversed);

// "List index out of bounds (<index>)", the error of a missing range piece.
QString listIndexMessage(int index);
