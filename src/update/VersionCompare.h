#pragma once

#include <QString>

// Version numbers of the update document and of the running program: texts of
// dot-separated whole numbers ("5.2.3.4"). Only the first three positions count;
// the fourth (the build number) never makes a version newer.

// One position's value: an optional sign and decimal digits within 32 bits, after
// optional leading blanks. Anything else (letters, an empty part, an overflow)
// counts as 0, as a conversion with a default of 0 would give.
int versionPartValue(const QString& part);

// True when candidate is newer than current in its first three positions.
// A position that does not exist counts as 0, so "5.3" compares as 5.3.0.
bool isNewerVersion(const QString& candidate, const QString& current);
