#include "update/VersionCompare.h"

#include <gtest/gtest.h>

namespace {

struct VersionCase {
    const char* candidate;
    const char* current;
    bool newer;
};

class IsNewerVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(IsNewerVersion, ComparesTheFirstThreePositions)
{
    const VersionCase& c = GetParam();
    EXPECT_EQ(isNewerVersion(QString::fromUtf8(c.candidate), QString::fromUtf8(c.current)), c.newer)
        << c.candidate << " against " << c.current;
}

INSTANTIATE_TEST_SUITE_P(Table, IsNewerVersion,
                         ::testing::Values(
                             // A missing position counts as 0: 5.3 is 5.3.0.
                             VersionCase{"5.3", "5.2.3.4", true}, VersionCase{"5.2.4.0", "5.2.3.4", true},
                             // The fourth position (build number) never makes a version newer.
                             VersionCase{"5.2.3.9", "5.2.3.4", false}, VersionCase{"5.2.3.4.9", "5.2.3.4", false},
                             VersionCase{"5.2", "5.2.3.4", false}, VersionCase{"5.2.3.4", "5.2.3.4", false},
                             VersionCase{"5.2.3", "5.2.3.4", false}, VersionCase{"6", "5.2.3.4", true},
                             VersionCase{"5.2.3.4", "5.3", false},
                             // Each position compares as a number, not as text.
                             VersionCase{"5.10.0", "5.9.0", true}, VersionCase{"5.02.3", "5.2.3", false},
                             // A part with letters counts as 0: "5.x.4" compares as 5.0.4.
                             VersionCase{"5.x.4", "5.0.3", true}, VersionCase{"5.x.4", "5.2.3.4", false},
                             VersionCase{"5a.9", "1.0", false}, VersionCase{"5.3beta", "5.2.9", false},
                             VersionCase{"9.0.0.\xc3\xa9t\xc3\xa9", "1.0.0.0", true},
                             // Missing and empty parts are 0 too.
                             VersionCase{"", "0.0.0", false}, VersionCase{"1", "", true}, VersionCase{"5..3", "5.0.2", true},
                             VersionCase{"5.2.", "5.2.0", false},
                             // An out-of-range part counts as 0, not as a huge number.
                             VersionCase{"99999999999", "1", false}, VersionCase{"2147483647", "1", true},
                             // Signs and leading blanks as in a whole-number conversion; trailing text is not a number.
                             VersionCase{"+6", "5", true}, VersionCase{" 6", "5", true}, VersionCase{"6 ", "5", false},
                             VersionCase{"5.-1", "5.0", false}));

struct PartCase {
    const char* text;
    int value;
};

class VersionPartValue : public ::testing::TestWithParam<PartCase> {};

TEST_P(VersionPartValue, ReadsAWholeNumberOrZero)
{
    EXPECT_EQ(versionPartValue(QString::fromUtf8(GetParam().text)), GetParam().value) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Table, VersionPartValue,
                         ::testing::Values(PartCase{"0", 0}, PartCase{"7", 7}, PartCase{"0012", 12}, PartCase{"-3", -3},
                                           PartCase{"+3", 3}, PartCase{"  4", 4}, PartCase{"", 0}, PartCase{"-", 0},
                                           PartCase{"4 ", 0}, PartCase{"x", 0}, PartCase{"4x", 0}, PartCase{"0x10", 0},
                                           PartCase{"1e3", 0}, PartCase{"3.5", 0}, PartCase{"2147483647", 2147483647},
                                           PartCase{"2147483648", 0}, PartCase{"-2147483648", -2147483647 - 1},
                                           PartCase{"-2147483649", 0}, PartCase{"\xd9\xa3", 0} /* Arabic-Indic 3 */));

}  // namespace
