/*
 * Splits page-range text into items and their ends; parsePageRange then checks each number against
 * the page count and expands the ranges into one flat list. A single bad item fails the whole
 * text, so its caller never gets part of a list.
 */
#include "engines/pdf/PageRange.h"

namespace {

std::optional<int> pageNumber(const QString& text, int pageCount)
{
    bool ok = false;
    const int number = text.trimmed().toInt(&ok);
    if (!ok || number < 1 || number > pageCount)
        return std::nullopt;
    return number;
}

}  // namespace

QVector<PageRangeItem> pageRangeItems(const QString& text, Qt::SplitBehavior emptyPieces)
{
    QVector<PageRangeItem> items;
    for (const QString& item : text.split(QLatin1Char(','), emptyPieces))
        items.push_back({item, item.split(QLatin1Char('-'), emptyPieces)});
    return items;
}

std::optional<std::vector<int>> parsePageRange(const QString& text, int pageCount)
{
    std::vector<int> pages;
    // Empty pieces are kept so that they fail in pageNumber: "1,,3" and "-3" are refused.
    for (const PageRangeItem& item : pageRangeItems(text, Qt::KeepEmptyParts)) {
        const QStringList& ends = item.ends;
        if (ends.size() == 1) {
            auto page = pageNumber(ends[0], pageCount);
            if (!page)
                return std::nullopt;
            pages.push_back(*page);
        } else if (ends.size() == 2) {
            auto from = pageNumber(ends[0], pageCount);
            auto to = pageNumber(ends[1], pageCount);
            // With 10 pages, "2-4" gives 2, 3, 4 and "4-2" is refused.
            if (!from || !to || *from > *to)
                return std::nullopt;
            for (int page = *from; page <= *to; ++page)
                pages.push_back(page);
        } else {
            return std::nullopt;
        }
    }
    if (pages.empty())
        return std::nullopt;
    return pages;
}
