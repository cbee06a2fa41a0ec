// Progress values: nearest whole percent with halves to even, and quick skipping.

#include "JobTestSupport.h"
#include "jobs/JobProgress.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

TEST(PercentHalfEven, RoundsHalvesToTheEvenNeighbour)
{
    // 1/8 = 12.5 %, 3/8 = 37.5 %, 5/8 = 62.5 %, 7/8 = 87.5 %
    EXPECT_EQ(percentHalfEven(1, 8), 12);
    // 37.5 lies between 37 and 38 and goes up to the even 38, while 62.5 below goes down to 62.
    EXPECT_EQ(percentHalfEven(3, 8), 38);
    EXPECT_EQ(percentHalfEven(5, 8), 62);
    EXPECT_EQ(percentHalfEven(7, 8), 88);
    EXPECT_EQ(percentHalfEven(1, 200), 0);  // 0.5
    EXPECT_EQ(percentHalfEven(3, 200), 2);  // 1.5
    EXPECT_EQ(percentHalfEven(1, 3), 33);
    EXPECT_EQ(percentHalfEven(2, 3), 67);
    EXPECT_EQ(percentHalfEven(0, 5), 0);
    EXPECT_EQ(percentHalfEven(5, 5), 100);
}

TEST(PercentHalfEven, AgreesWithTheFloatingPointRuleOverManyFractions)
{
    for (qint64 whole = 1; whole <= 400; ++whole)
        for (qint64 part = 0; part <= whole; ++part) {
            // Multiplying before dividing lets ties such as 12.5 come out exactly in a double.
            // nearbyint() then rounds them to even, as the default rounding mode does.
            const double exact = double(part) * 100.0 / double(whole);
            ASSERT_EQ(percentHalfEven(part, whole), int(std::nearbyint(exact))) << part << "/" << whole;
        }
}

// The plain way, one set() per entry from from to from + count - 1, which serves as the reference
// for the skipping version.
QList<int> shownOneByOne(qint64 from, qint64 count, qint64 whole)
{
    RecordingJobHost host;
    ProgressDisplay progress(host);
    for (qint64 i = from; i < from + count; ++i)
        progress.set(percentHalfEven(i, whole));
    return host.progressValues();
}

QList<int> shownSkipping(qint64 from, qint64 count, qint64 whole)
{
    RecordingJobHost host;
    ProgressDisplay progress(host);
    advanceProgressOver(progress, from, count, whole);
    return host.progressValues();
}

TEST(AdvanceProgressOver, ShowsTheSameChangesAsWalkingEveryEntry)
{
    // Wholes below 100 make the percentage jump, those above make it repeat, and both kinds must
    // give the same list of changes.
    const qint64 wholes[] = {1, 2, 3, 7, 8, 40, 99, 100, 101, 200, 333, 1000, 4001};
    for (qint64 whole : wholes)
        for (qint64 from = 0; from < whole; from += std::max<qint64>(1, whole / 7))
            for (qint64 count : {qint64(1), qint64(2), whole - from, (whole - from) / 2})
                if (count > 0) {
                    // Half of a stretch of one entry is zero, which the test above leaves out.
                    ASSERT_EQ(shownSkipping(from, count, whole), shownOneByOne(from, count, whole))
                        << from << " + " << count << " of " << whole;
                }
}

TEST(AdvanceProgressOver, AHugeStretchTakesAboutAHundredSteps)
{
    // The first entry, 10, rounds to 0. The last is 10 + 999999989 - 1 = 999999998, which rounds
    // to 100, so the values 0 to 100 appear once each: 101 in all.
    const QList<int> values = shownSkipping(10, 999999989, 999999999);
    ASSERT_FALSE(values.isEmpty());
    EXPECT_EQ(values.front(), 0);
    EXPECT_EQ(values.back(), 100);
    EXPECT_EQ(values.size(), 101);
}

TEST(ProgressDisplay, PassesOnlyChanges)
{
    RecordingJobHost host;
    ProgressDisplay progress(host);
    progress.set(0);
    progress.show();
    progress.set(0);
    progress.show();
    progress.set(50);
    progress.hide();
    progress.hide();
    progress.set(0);
    // The second set(0), show() and hide() are dropped. The last set(0) gets through because 50
    // was shown in between.
    EXPECT_EQ(host.events, (QStringList{"progress 0", "show", "progress 50", "hide", "progress 0"}));
}

}  // namespace
