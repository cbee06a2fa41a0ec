/*
 * One parser, tryStrToInt, does the reading digit by digit, and the other functions build on it.
 * StrToInt turns its false into an EConvertError, and tryDigitsToInt puts a digits-only filter in
 * front, so the 32-bit limits are decided in one place. The output argument is written only on
 * success: a caller's variable keeps its old value after a false.
 */
#include "base/IntConversion.h"

#include "base/EngineError.h"

#include <algorithm>
#include <limits>

bool tryStrToInt(const QString& text, qint32& value)
{
    const qsizetype length = text.size();
    qsizetype i = 0;
    while (i < length && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < length && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // Catches an empty text, blanks alone and a lone sign, which would otherwise pass the loop
    // below untouched and read as 0.
    if (i == length)
        return false;
    // The magnitude may reach 2^31 for a negative value; stop as soon as it cannot
    // fit, so a text of any length is read in one pass without overflow.
    const qint64 limit = negative ? qint64(std::numeric_limits<qint32>::max()) + 1 : qint64(std::numeric_limits<qint32>::max());
    qint64 magnitude = 0;
    for (; i < length; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        magnitude = magnitude * 10 + (c - u'0');
        if (magnitude > limit)
            return false;
    }
    // Negated in 64 bits before narrowing: "-2147483648" has the magnitude 2147483648, which a
    // positive qint32 cannot hold.
    value = static_cast<qint32>(negative ? -magnitude : magnitude);
    return true;
}

bool tryDigitsToInt(const QString& text, qint32& value)
{
    const bool digitsOnly =
        !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    return digitsOnly && tryStrToInt(text, value);
}

QString invalidIntegerMessage(const QString& text)
{
    return QLatin1Char('\'') + text + QStringLiteral("' is not a valid integer value");
}

qint32 StrToInt(const QString& text)
{
    qint32 value = 0;
    if (!tryStrToInt(text, value))
        throw EConvertError(invalidIntegerMessage(text));
    return value;
}
