/*
 * Forms numbered output paths by plain text joining.
 */
#include "jobs/OutputNames.h"

int numberWidth(qint32 pageCount)
{
    return static_cast<int>(QString::number(pageCount).size());
}

QString numberedOutputName(const QString& destinationFolder, const QString& baseFilename, int number, int width)
{
    // No separator is added, so destinationFolder must end in one; width 3 turns 7 into 007.
    return destinationFolder + baseFilename + QString::number(number).rightJustified(width, QLatin1Char('0'))
           + QStringLiteral(".pdf");
}
