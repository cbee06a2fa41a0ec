#pragma once

#include <QString>
#include <QtGlobal>

// Numbered outputs of split and mix: <folder><base><number>.pdf, the number padded
// with "0" to the digit count of the (first) source's page count; a number with
// more digits than that is written whole.

// Decimal digits of pageCount (1 for 0..9, 2 for 10..99, ...).
int numberWidth(qint32 pageCount);

QString numberedOutputName(const QString& destinationFolder, const QString& baseFilename, int number, int width);
