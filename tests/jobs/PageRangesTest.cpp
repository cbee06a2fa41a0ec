// Reading the page-range text: groups, items, ranges, and what each group lists.

#include "base/EngineError.h"
#include "jobs/PageRanges.h"

#include <gtest/gtest.h>

namespace {

// The page list written out as texts, as the job walks it.
QStringList writtenOut(const PageList& list)
{
    QStringList texts;
    for (const PageListEntry& entry : list.entries) {
        // A text entry goes in exactly as stored, blanks included. A range is counted out from
        // first to last, both ends included, so this helper suits short ranges: 1-999999999 would
        // build nearly a billion strings.
        if (!entry.isRange)
            texts << entry.text;
        else
            for (qint64 page = entry.first; page <= entry.last; ++page)
                texts << QString::number(page);
    }
    return texts;
}

TEST(PageRangeGroups, SplitAtSemicolonsDroppingEmptyPieces)
{
    // The semicolon at the end leaves an empty last piece, which is dropped, so four groups come
    // out and not five.
    EXPECT_EQ(pageRangeGroups(QStringLiteral("1-4,6,9-10;5,6;12;20-21,23;")),
              (QStringList{"1-4,6,9-10", "5,6", "12", "20-21,23"}));
    EXPECT_EQ(pageRangeGroups(QStringLiteral(";;1;;2;")), (QStringList{"1", "2"}));
    EXPECT_TRUE(pageRangeGroups(QString()).isEmpty());
    EXPECT_TRUE(pageRangeGroups(QStringLiteral(";;;")).isEmpty());
    EXPECT_EQ(pageRangeGroups(QStringLiteral(" ; 2")), (QStringList{" ", " 2"}));  // blanks stay
}

struct GroupCase {
    const char* group;
    // What writtenOut() gives for the group, so a range appears here as its single pages.
    QStringList pages;
    // The items handed to the callback because their first number is above their last, in the
    // order they were met.
    QStringList reversed;
};

void PrintTo(const GroupCase& c, std::ostream* os)
{
    *os << c.group;
}

class PageGroup : public ::testing::TestWithParam<GroupCase> {};

TEST_P(PageGroup, ListsItsPagesInOrder)
{
    QStringList reversed;
    const PageList list = readPageGroup(QString::fromUtf8(GetParam().group), [&](const QString& item) { reversed << item; });
    EXPECT_EQ(writtenOut(list), GetParam().pages);
    // entryCount counts the pages the list stands for, not the stored entries: 7 for "1-4,6,9-10".
    EXPECT_EQ(list.entryCount, GetParam().pages.size());
    EXPECT_EQ(reversed, GetParam().reversed);
}

// In "1-2-3" the first two numbers make the range and the third is ignored. Page 0 is listed here
// like any other number; leaving it out is up to the job that walks the list.
INSTANTIATE_TEST_SUITE_P(
    Groups, PageGroup,
    ::testing::Values(GroupCase{"1-4,6,9-10", {"1", "2", "3", "4", "6", "9", "10"}, {}}, GroupCase{"3,1", {"3", "1"}, {}},
                      GroupCase{"5,5", {"5", "5"}, {}}, GroupCase{"5-5", {"5"}, {}}, GroupCase{"1-2-3", {"1", "2"}, {}},
                      GroupCase{"5-3,7", {"7"}, {"5-3"}}, GroupCase{"1, 3", {"1", " 3"}, {}},  // kept as text, read when taken
                      GroupCase{",,2,,", {"2"}, {}}, GroupCase{"abc", {"abc"}, {}},            // converted only when taken
                      GroupCase{"2--4", {"2", "3", "4"}, {}},                                  // empty pieces dropped
                      GroupCase{" 2-4", {"2", "3", "4"}, {}},  // a blank before the number is allowed
                      GroupCase{"9-7,4-3,1", {"1"}, {"9-7", "4-3"}}, GroupCase{"0-2", {"0", "1", "2"}, {}}));

TEST(PageGroup, AHugeRangeIsKeptAsItsEnds)
{
    const PageList list = readPageGroup(QStringLiteral("1-999999999,5"), {});
    ASSERT_EQ(list.entries.size(), 2);
    // 999999999 pages from the range and one from the "5" make 1000000000, held in two entries.
    EXPECT_EQ(list.entryCount, 1000000000);
    EXPECT_TRUE(list.entries[0].isRange);
    EXPECT_EQ(list.entries[0].last, 999999999);
}

struct GroupError {
    const char* group;
    const char* message;
    // Errors of different kinds arrive as the same C++ type, so this text is what tells a failed
    // conversion from a missing list item.
    const char* className;
};

void PrintTo(const GroupError& c, std::ostream* os)
{
    *os << c.group;
}

class BadPageGroup : public ::testing::TestWithParam<GroupError> {};

TEST_P(BadPageGroup, EndsTheRunWithTheError)
{
    try {
        readPageGroup(QString::fromUtf8(GetParam().group), {});
        FAIL() << "accepted " << GetParam().group;
    } catch (const FolioweaveError& error) {
        EXPECT_EQ(error.message(), QString::fromUtf8(GetParam().message));
        EXPECT_EQ(error.className(), QString::fromUtf8(GetParam().className));
    }
}

// A range item is split at its hyphens and empty pieces are dropped. "2-" and "-4" both leave one
// piece, so index 1 is out of bounds; "-" leaves none, so index 0 already is. A blank after a
// number fails the conversion, though one before it is accepted.
INSTANTIATE_TEST_SUITE_P(Groups, BadPageGroup,
                         ::testing::Values(GroupError{"1 -3", "'1 ' is not a valid integer value", "EConvertError"},
                                           GroupError{"2-", "List index out of bounds (1)", "EStringListError"},
                                           GroupError{"-4", "List index out of bounds (1)", "EStringListError"},
                                           GroupError{"-", "List index out of bounds (0)", "EStringListError"},
                                           GroupError{"x-", "'x' is not a valid integer value", "EConvertError"},
                                           GroupError{"1-x", "'x' is not a valid integer value", "EConvertError"},
                                           GroupError{"1-99999999999", "'99999999999' is not a valid integer value",
                                                      "EConvertError"}));

TEST(BadPageGroup, AReversedRangeBeforeTheBadItemIsReportedFirst)
{
    QStringList reversed;
    // The callback runs while the group is being read, so "5-3" has been reported by the time "2-"
    // throws. Collecting reversed items and reporting them after the loop would lose it.
    EXPECT_THROW(readPageGroup(QStringLiteral("5-3,2-"), [&](const QString& item) { reversed << item; }), FolioweaveError);
    EXPECT_EQ(reversed, QStringList{"5-3"});
}

}  // namespace
