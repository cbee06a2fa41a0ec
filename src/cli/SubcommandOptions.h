#pragma once

// The options of "folioweave split", "mix" and "merge", read from the arguments
// after the subcommand word. Only the texts are gathered here; their numbers,
// pages, files and folders are checked by ArgumentChecks before anything runs.

#include <QString>
#include <QStringList>
#include <QVector>

// A usage error: the message (without the "folioweave: " prefix); exit status 2.
struct UsageError {
    QString message;
    bool suggestHelp = true;  // followed by "Try 'folioweave --help'."
};

enum class ProgressWhen { Never, Auto, Always };

// Options every subcommand takes.
struct CommonOptions {
    bool help = false;
    bool json = false;
    ProgressWhen progress = ProgressWhen::Never;
    QString passwordFile;         // the password of every input that asks for one
    QString encryptPasswordFile;  // this run's output password
    QString watermark;            // this run's watermark picture
    QString at;                   // "X,Y" for the watermark
    bool hasAt = false;
};

enum class SplitRuleKind { OnePagePerFile, PagesPerFile, Ranges, Groups, Every };

struct SplitCommand {
    CommonOptions common;
    SplitRuleKind rule = SplitRuleKind::OnePagePerFile;
    QString ruleOption;  // the option that chose the rule, for messages
    QString size;        // N of --pages-per-file, --groups, --every
    QString ranges;      // TEXT of --ranges
    QString from;        // S of --from
    bool hasFrom = false;
    QString into;
    bool hasInto = false;
    QString name;
    bool hasName = false;
    QString file;
};

struct MixSide {
    bool every = false;  // --x-every (else --x-groups)
    QString sizeOption;  // the option that gave the size, empty for the default
    QString size = QStringLiteral("3");
    QString from = QStringLiteral("1");
    bool hasFrom = false;
    QString passwordFile;  // --x-password-file
};

struct MixCommand {
    CommonOptions common;
    MixSide a, b;
    QString into;
    bool hasInto = false;
    QString name;
    bool hasName = false;
    QString fileA, fileB;
};

struct MergeFile {
    QString path;
    QString pages;  // one page-range group; empty: every page
    bool hasPages = false;
    QString passwordFile;  // given after the file: its own password
};

struct MergeCommand {
    CommonOptions common;
    QVector<MergeFile> files;
    QString output;
    bool hasOutput = false;
};

// Each throws UsageError for an unknown option, a missing value, a password on
// the command line, a second rule, or a misplaced or repeated option.
SplitCommand parseSplitCommand(const QStringList& arguments);
MixCommand parseMixCommand(const QStringList& arguments);
MergeCommand parseMergeCommand(const QStringList& arguments);
