#pragma once

#include <QString>

// The texts of "folioweave split --help", "mix --help" and "merge --help".
QString splitHelp();
QString mixHelp();
QString mergeHelp();
