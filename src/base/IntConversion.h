#pragma once

#include <QString>
#include <QtGlobal>

// Number fields and page-range pieces are read like the class library's StrToInt:
// a decimal whole number in the 32-bit signed range, with blanks (spaces) allowed
// before it and an optional sign. Blanks after the digits, any other character,
// an empty text and a value out of range are conversion errors.

// Throws EConvertError("'<text>' is not a valid integer value").
qint32 StrToInt(const QString& text);

// The same rule without throwing: false when the text is not a valid integer value.
bool tryStrToInt(const QString& text, qint32& value);

// The command line's stricter rule: decimal digits only (no blank, no sign), within
// the same range. False for anything else.
bool tryDigitsToInt(const QString& text, qint32& value);

// The error StrToInt throws for `text`.
QString invalidIntegerMessage(const QString& text);
