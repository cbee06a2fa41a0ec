#pragma once

#include <QString>
#include <QStringList>

class ShellModel;

// What the command line needs from the form it runs on: the window for "-s" and
// "-m", or a form without any widget for the quiet forms and console-only answers.
class CommandLineHost {
public:
    virtual ~CommandLineHost() = default;
    virtual ShellModel& model() = 0;
    virtual void setCommandLine(bool on) = 0;        // _isCommandLine
    virtual void setCommandLineSilent(bool on) = 0;  // _isCommandLineSilent
    // The jobs as the window runs them; errors are thrown on (FolioweaveError).
    virtual bool runMerge() = 0;
    // Split with the window's start-up options: first rule, 1 page per file.
    virtual bool runSplitWithStartupSettings() = 0;
    virtual void showMergePage() = 0;
    // The window's general error display (standard error for the quiet forms).
    virtual void showError(const QString& text) = 0;
    // One console line on standard output, in the locale's encoding, flushed at once.
    void ShowMessageConsole(const QString& text);
};

// Exit statuses of the command line. The console lines are the ones scripts read;
// the status tells them whether the job did what was asked.
enum CommandLineStatus {
    clsSuccess = 0,     // the job ran and wrote what it should
    clsJobFailed = 1,   // the job refused (too few files, a file not listed) or stopped on an error
    clsUsageError = 2,  // invalid parameters, missing output, missing input file
};

struct CommandLineOutcome {
    bool exitNow = false;  // false: go on and show the window
    int exitCode = clsSuccess;
};

// "-s FILE", "-qs FILE", "-m FILES", "-qm FILES -o OUTPUT", "-h"/"--help", "--version".
// `arguments` excludes the program's own path. Switches are compared exactly.
CommandLineOutcome runCommandLine(const QStringList& arguments, CommandLineHost& host);

// True when the arguments need no window: the quiet forms, the console-only answers,
// and a window form naming a file that does not exist (it ends before the window).
bool commandLineNeedsNoWindow(const QStringList& arguments);

// True for the answers that need neither settings nor a language: "-h", "--help",
// "--version". They read and write no setting at all.
bool commandLineAnswersAlone(const QStringList& arguments);

// The arguments after the program's own path.
QStringList programArguments(int argc, char** argv);

// Every argument is a switch or a file name, and a file name is bytes to the system.
// An argument whose bytes do not come back unchanged from the text they are read as
// (a name written in another encoding than the locale's) would make a job read or
// write a file of another name: it is refused before anything runs, wherever it
// stands, with the console line "<name> is not a valid file name in this locale; ...".
// Returns true when an argument was refused; the run then ends with clsUsageError.
bool refuseUnreadableArguments(int argc, char** argv);

// The first argument, trimmed of white space and control characters, is "/remove".
bool isRemoveSwitch(const QStringList& arguments);

QString commandLineUsage();
