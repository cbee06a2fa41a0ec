// Number fields and page-range pieces: what counts as a whole number.

#include "base/EngineError.h"
#include "base/IntConversion.h"

#include <gtest/gtest.h>

namespace {

struct Accepted {
    const char* text;
    qint32 value;
};

// The quotes make leading spaces visible in the test output.
void PrintTo(const Accepted& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class AcceptedNumber : public ::testing::TestWithParam<Accepted> {};

TEST_P(AcceptedNumber, GivesItsValue)
{
    EXPECT_EQ(StrToInt(QString::fromUtf8(GetParam().text)), GetParam().value);
}

// Leading spaces, one sign and any leading zeros are allowed, so the number of digits alone
// decides nothing. The lowest value is written as a subtraction because 2147483648 does not fit an
// int before the minus applies.
INSTANTIATE_TEST_SUITE_P(Texts, AcceptedNumber,
                         ::testing::Values(Accepted{"0", 0}, Accepted{"7", 7}, Accepted{"007", 7}, Accepted{"   12", 12},
                                           Accepted{"+5", 5}, Accepted{"-5", -5}, Accepted{"  -3", -3},
                                           Accepted{"2147483647", 2147483647}, Accepted{"-2147483648", -2147483647 - 1},
                                           Accepted{"00000000000000000000042", 42}));

class RefusedNumber : public ::testing::TestWithParam<const char*> {};

TEST_P(RefusedNumber, IsAConversionErrorNamingTheText)
{
    const QString text = QString::fromUtf8(GetParam());
    try {
        StrToInt(text);
        FAIL() << "accepted " << GetParam();
    } catch (const EConvertError& error) {
        // The text is quoted unchanged, spaces included; an empty one gives '' at the start of the
        // message.
        EXPECT_EQ(error.message(), QStringLiteral("'") + text + QStringLiteral("' is not a valid integer value"));
        EXPECT_EQ(error.className(), QStringLiteral("EConvertError"));
    }
}

// Spaces are accepted before a number but not after it, and a tab not even before. The range ends
// are tested one step outside, and digits of other scripts are refused.
INSTANTIATE_TEST_SUITE_P(Texts, RefusedNumber,
                         ::testing::Values("", " ", "3 ", "1 ", "abc", "12abc", "1.5", "1,5", "+", "-", "- 3", "+-3", "\t3",
                                           "2147483648", "-2147483649", "99999999999", "$1F", "0x10",
                                           "\xd9\xa3" /* Arabic-Indic three */, "1e3"));

TEST(RefusedNumber, AVeryLongTextIsRefusedWithoutOverflow)
{
    // Adding up this many digits without a range check would overflow even 64 bits after some 19
    // of them.
    const QString digits(100000, QLatin1Char('9'));
    qint32 value = 0;
    EXPECT_FALSE(tryStrToInt(digits, value));
    EXPECT_THROW(StrToInt(digits), EConvertError);
}

// The command line's counts and positions: digits only, within the same range.
TEST(DigitsOnlyNumber, TakesDigitsAloneWithinThirtyTwoBits)
{
    // Stricter than StrToInt: " 7", "+7" and "-7" are refused here.
    struct Case {
        const char* text;
        bool accepted;
        qint32 value;
    };
    const Case cases[] = {
        {"0", true, 0},
        {"7", true, 7},
        {"007", true, 7},
        {"2147483647", true, 2147483647},
        {"", false, 0},
        {" 7", false, 0},
        {"7 ", false, 0},
        {"+7", false, 0},
        {"-7", false, 0},
        {"2147483648", false, 0},
        {"1.5", false, 0},
        {"0x10", false, 0},
        {"\xd9\xa3" /* Arabic-Indic three */, false, 0},
    };
    for (const Case& c : cases) {
        // No accepted case expects -1, so a call that reports success without setting the value is
        // caught, even for "0".
        qint32 value = -1;
        EXPECT_EQ(tryDigitsToInt(QString::fromUtf8(c.text), value), c.accepted) << '"' << c.text << '"';
        if (c.accepted) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    const QString digits(100000, QLatin1Char('9'));
    qint32 value = 0;
    EXPECT_FALSE(tryDigitsToInt(digits, value));
}

}  // namespace
