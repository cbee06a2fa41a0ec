#pragma once

// Checks of the subcommands' arguments before any job runs, so that a bad number,
// page text, file or folder is refused with the argument named and nothing written.
// Each throws UsageError (exit status 2).

#include "cli/SubcommandOptions.h"

#include <QString>
#include <QtGlobal>

// A count or a page number: a whole decimal number from 1 up. Returns it as the
// job reads it.
qint32 requirePositiveNumber(const QString& option, const QString& text);

// The split's page-range text: groups separated by ";", each as requirePageGroup.
void requirePageRanges(const QString& option, const QString& text);
// One group: pages and ranges "a-b" (a <= b) separated by ",", pages from 1.
void requirePageGroup(const QString& option, const QString& text);

// "X,Y": two whole numbers of 0 or more, points from the top-left corner.
void requirePosition(const QString& option, const QString& text, QString& x, QString& y);

// An input that exists and can be read (`what` names it in the message).
void requireReadableFile(const QString& what, const QString& path);
// An existing folder that can be written to.
void requireWritableFolder(const QString& option, const QString& path);
// The folder a new file at `path` would be written to exists and can be written to.
void requireFolderOfOutput(const QString& option, const QString& path);
// A base filename: not empty, no folder in it.
void requireBaseName(const QString& option, const QString& text);
