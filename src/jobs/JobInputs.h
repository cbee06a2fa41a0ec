#pragma once

#include "engines/pdf/OutputProtection.h"

#include <QString>
#include <QStringList>
#include <QVector>

// One listed source file: the row of a file list the jobs read.
struct SourceFile {
    QString fileName;  // name with extension
    QString folder;    // ends with the path separator
    QString password;  // empty when none is needed
    QString fullPath() const { return folder + fileName; }
};

struct MergeInput {
    QVector<SourceFile> files;  // rows 1..count, in list order
    // The pages taken of each file, one page-range group ("1-3,7") per file, by
    // index; a missing or empty entry takes every page (the window's merge).
    QStringList pageSelections;
    QString outputPath;   // merge_destination_filename
    QString engine;       // text of the engine selector
    bool silent = false;  // _isCommandLineSilent
    ProtectionSettings protection;
};

// The Split page's rule: the chosen r_split_methodN and the texts of its edits, as
// the window starts with them. The window reads its controls into it; a split job
// carries it whole.
struct SplitRule {
    int rule = 1;                                // 1..4, the selected r_split_methodN
    QString method1Size = QStringLiteral("1");   // split_method1_input1
    QString method2Ranges;                       // split_method2_input1
    QString method3Size = QStringLiteral("3");   // split_method3_input1
    QString method3Start = QStringLiteral("1");  // split_method3_input2
    QString method4Size = QStringLiteral("3");   // split_method4_input1
    QString method4Start = QStringLiteral("1");  // split_method4_input2
};

struct SplitInput : SplitRule {
    SourceFile source;  // row 1 of the split list
    QString baseFilename = QStringLiteral("filename");
    QString destinationFolder;  // ends with the path separator
    QString engine;
    bool silent = false;
    ProtectionSettings protection;
};

struct MixRule {
    bool eachRule = false;  // false: "Every group of" (method1), true: "Each" (method2)
    QString groupSize = QStringLiteral("3");
    QString startPage = QStringLiteral("1");
    QString eachSize = QStringLiteral("3");
    QString eachStart = QStringLiteral("1");
};

struct MixInput {
    SourceFile documentA;  // row 1, the base file
    SourceFile documentB;  // row 2
    MixRule ruleA;
    MixRule ruleB;
    QString baseFilename = QStringLiteral("filename");
    QString destinationFolder;
    QString engine;
    bool silent = false;
    ProtectionSettings protection;
};
