/*
 * Tests option texts one by one and throws UsageError, with the option named in the message, at
 * the first fault. Page texts are taken apart in steps: ranges into groups at ";", groups into
 * items at ",", and requirePageItem gives each item to readPageGroup, so what passes here is what
 * that reader accepts. The file and folder checks ask the file system at the moment of the call,
 * and they pass false as the second value of UsageError where the checks of the text's form leave
 * it out.
 */
#include "cli/ArgumentChecks.h"

#include "base/EngineError.h"
#include "base/IntConversion.h"
#include "jobs/PageRanges.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString PageRangeExample = QStringLiteral("like 1-4,6;5,6;12");

// One item of a group ("7" or "2-5"), read by the split's own page-range reader.
void requirePageItem(const QString& option, const QString& item)
{
    // The reader reports a backwards range through its callback and not as an error, so the flag
    // carries that out of the lambda to be refused below.
    bool reversed = false;
    PageList list;
    try {
        list = readPageGroup(item, [&reversed](const QString&) { reversed = true; });
    } catch (const FolioweaveError&) {
        throw UsageError{QStringLiteral("%1: '%2' is not a page or a range of pages (%3)").arg(option, item, PageRangeExample)};
    }
    if (reversed)
        throw UsageError{QStringLiteral("%1: '%2' runs backwards; write the lower page first").arg(option, item)};
    // A range brings its first page as a number, while a single page is still text and is
    // converted here: "2-5" is tested by its 2, "7" by tryStrToInt. Testing the first page is
    // enough, because backwards ranges are already refused and the last page cannot be lower.
    for (const PageListEntry& entry : list.entries) {
        qint32 first = entry.first;
        if (!entry.isRange && !tryStrToInt(entry.text, first))
            throw UsageError{
                QStringLiteral("%1: '%2' is not a page or a range of pages (%3)").arg(option, item, PageRangeExample)};
        if (first < 1)
            throw UsageError{QStringLiteral("%1: '%2': pages are numbered from 1").arg(option, item)};
    }
}

}  // namespace

qint32 requirePositiveNumber(const QString& option, const QString& text)
{
    if (text.isEmpty())
        throw UsageError{QStringLiteral("%1: the number is missing; give a whole number from 1 up").arg(option)};
    qint32 value = 0;
    // The digits reader accepts 0, so the lower bound needs its own test. "007" gives 7; "+7" and
    // " 7" are refused.
    if (!tryDigitsToInt(text, value) || value < 1)
        throw UsageError{QStringLiteral("%1: '%2' is not a whole number from 1 up").arg(option, text)};
    return value;
}

void requirePageGroup(const QString& option, const QString& text)
{
    // Tested before the split at commas, so that the message can say that one group is expected,
    // not that an item such as "3;5" is no page.
    if (text.contains(QLatin1Char(';')))
        throw UsageError{QStringLiteral("%1: '%2' holds ';' but takes one group of pages, like 1-3,7").arg(option, text)};
    // Empty parts are dropped: "1,,3" reads as "1,3", and a text of commas alone leaves no items
    // and is refused next.
    const QStringList items = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (items.isEmpty())
        throw UsageError{QStringLiteral("%1: no pages given; name pages and ranges, like 1-3,7").arg(option)};
    for (const QString& item : items)
        requirePageItem(option, item);
}

void requirePageRanges(const QString& option, const QString& text)
{
    const QStringList groups = pageRangeGroups(text);
    if (groups.isEmpty())
        throw UsageError{QStringLiteral("%1: no page ranges given (%2)").arg(option, PageRangeExample)};
    for (const QString& group : groups) {
        const QStringList items = group.split(QLatin1Char(','), Qt::SkipEmptyParts);
        // A group can hold text and still name no page, for example when it is only ",".
        if (items.isEmpty())
            throw UsageError{QStringLiteral("%1: the group '%2' names no page (%3)").arg(option, group, PageRangeExample)};
        for (const QString& item : items)
            requirePageItem(option, item);
    }
}

void requirePosition(const QString& option, const QString& text, QString& x, QString& y)
{
    // Empty parts are kept here, so "36," still splits in two and fails on its empty second part,
    // and "36,72,5" fails on the count. A blank, as in "36, 72", is refused by the digits reader.
    const QStringList parts = text.split(QLatin1Char(','));
    qint32 checked = 0;  // only checked: the texts themselves are passed on
    if (parts.size() != 2 || !tryDigitsToInt(parts[0], checked) || !tryDigitsToInt(parts[1], checked))
        throw UsageError{QStringLiteral("%1: '%2' is not a position; give X,Y in points from the top-left corner, "
                                        "like 36,72")
                             .arg(option, text)};
    // Both parts have passed by now; x and y are left untouched when the position is refused.
    x = parts[0];
    y = parts[1];
}

void requireReadableFile(const QString& what, const QString& path)
{
    // The tests run from existence to kind to permission, so the message names the first real
    // obstacle. QFileInfo follows symbolic links: a link to a missing file counts as not existing.
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        throw UsageError{QStringLiteral("%1: '%2' does not exist").arg(what, path), false};
    if (!info.isFile())
        throw UsageError{QStringLiteral("%1: '%2' is not a file").arg(what, path), false};
    if (!info.isReadable())
        throw UsageError{QStringLiteral("%1: '%2' cannot be read (permission denied)").arg(what, path), false};
}

void requireWritableFolder(const QString& option, const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir())
        throw UsageError{QStringLiteral("%1: '%2' is not an existing folder; create it first").arg(option, path), false};
    if (!info.isWritable())
        throw UsageError{QStringLiteral("%1: the folder '%2' cannot be written to").arg(option, path), false};
}

void requireFolderOfOutput(const QString& option, const QString& path)
{
    const QFileInfo output(path);
    if (output.isDir())
        throw UsageError{QStringLiteral("%1: '%2' is a folder; give the name of the file to write").arg(option, path), false};
    // A relative name is resolved against the working directory, so a bare "out.pdf" has the
    // current folder checked. The file itself need not exist.
    const QString folder = output.absolutePath();
    const QFileInfo info(folder);
    if (!info.isDir())
        throw UsageError{QStringLiteral("%1: the folder of '%2' does not exist; create it first").arg(option, path), false};
    if (!info.isWritable())
        throw UsageError{QStringLiteral("%1: the folder of '%2' cannot be written to").arg(option, path), false};
}

void requireBaseName(const QString& option, const QString& text)
{
    if (text.isEmpty())
        throw UsageError{QStringLiteral("%1: the base filename is empty").arg(option)};
    if (text.contains(QLatin1Char('/')))
        throw UsageError{QStringLiteral("%1: '%2' holds a folder; give the folder with --into").arg(option, text)};
}
