#pragma once

#include "jobs/JobInputs.h"

#include <QString>

class ShellModel;

// The option texts of the Split and Mix pages and the protection fields of the main
// window, without any widget: the window reads its controls into these, the quiet
// command line uses the defaults the window starts with. Together with the shell
// model's lists they are everything a job needs.

// The Split page's options are the split job's rule itself.
using SplitOptions = SplitRule;

// The Mix page: one rule per document (r_mixN_method1/2 and their edits).
struct MixOptions {
    MixRule ruleA;  // first document, the base file
    MixRule ruleB;  // second document
};

// The main window's protection fields (empty text: not set).
struct ProtectionFields {
    QString outputPdfPassword;
    QString watermarkPath;
    QString watermarkX;
    QString watermarkY;
    // Why a password that is stored could not be read back now (see outputPdfPasswordTrouble).
    PasswordTrouble outputPasswordTrouble = PasswordTrouble::None;
};

// The four protection values of the settings store, read in the order the window
// reads them at creation; an absent value reads as empty text.
ProtectionFields readProtectionFields();

// What finishing needs for every output: the fields and the stamp of the window
// whose caption is `windowCaption`.
ProtectionSettings protectionSettings(const ProtectionFields& fields,
                                      const QString& windowCaption = QStringLiteral("Folioweave"));

// Rows 1..count of the Merge list, merge_destination_filename, the engine text.
MergeInput gatherMergeInput(const ShellModel& model, const ProtectionFields& protection, bool silent);
// Row 1 of the Split list, the base filename and destination folder, the options.
SplitInput gatherSplitInput(const ShellModel& model, const SplitOptions& options, const ProtectionFields& protection,
                            bool silent);
// Rows 1 and 2 of the Mix list, the base filename and destination folder, the rules.
MixInput gatherMixInput(const ShellModel& model, const MixOptions& options, const ProtectionFields& protection, bool silent);
