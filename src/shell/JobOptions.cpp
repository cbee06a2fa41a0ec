/*
 * Copies the shell's state into job inputs. Stored protection texts are read from the registry
 * into a ProtectionFields; protectionSettings adds the stamp text, and the gather functions join
 * the result with the rows, destinations and engine text of the model. They take the model and the
 * fields by const reference and test nothing, so an empty destination reaches the job input as it
 * is.
 */
#include "shell/JobOptions.h"

#include "settings/RegistryAccess.h"
#include "shell/ShellModel.h"

namespace {

QString storedText(const QString& valueName)
{
    return registryValueText(ReadRegistryValue(HKEY_CURRENT_USER_ROOT, RegistryKeyPath, valueName));
}

}  // namespace

ProtectionFields readProtectionFields()
{
    ProtectionFields fields;
    fields.outputPdfPassword = storedText(QStringLiteral("outputPdfPassword"));
    // Asked right after the password is read, because an empty password alone cannot tell "not
    // set" from "stored but not readable now".
    fields.outputPasswordTrouble = outputPdfPasswordTrouble();
    fields.watermarkPath = storedText(QStringLiteral("watermarkPath"));
    fields.watermarkX = storedText(QStringLiteral("watermarkX"));
    fields.watermarkY = storedText(QStringLiteral("watermarkY"));
    return fields;
}

ProtectionSettings protectionSettings(const ProtectionFields& fields, const QString& windowCaption)
{
    ProtectionSettings settings;
    settings.stampText = defaultStampText(windowCaption);
    settings.outputPdfPassword = fields.outputPdfPassword;
    settings.watermarkPath = fields.watermarkPath;
    settings.watermarkX = fields.watermarkX;
    settings.watermarkY = fields.watermarkY;
    settings.outputPasswordTrouble = fields.outputPasswordTrouble;
    return settings;
}

MergeInput gatherMergeInput(const ShellModel& model, const ProtectionFields& protection, bool silent)
{
    MergeInput input;
    input.files = model.mergeSources();
    input.outputPath = model.merge_destination_filename;
    input.engine = model.engineText;
    input.silent = silent;
    input.protection = protectionSettings(protection, model.applicationTitle);
    return input;
}

SplitInput gatherSplitInput(const ShellModel& model, const SplitOptions& options, const ProtectionFields& protection, bool silent)
{
    SplitInput input;
    input.source = model.splitSource();
    // SplitRule is a base of SplitInput, so this fills just the rule part in one assignment; a
    // member added to SplitRule is carried along without a change here.
    static_cast<SplitRule&>(input) = options;
    input.baseFilename = model.split_base_filename;
    input.destinationFolder = model.split_destination_folder;
    input.engine = model.engineText;
    input.silent = silent;
    input.protection = protectionSettings(protection, model.applicationTitle);
    return input;
}

MixInput gatherMixInput(const ShellModel& model, const MixOptions& options, const ProtectionFields& protection, bool silent)
{
    MixInput input;
    // Row 1 belongs with ruleA and row 2 with ruleB; exchanging one pair alone would apply the
    // rules to the wrong documents.
    input.documentA = model.mixSource(1);
    input.documentB = model.mixSource(2);
    input.ruleA = options.ruleA;
    input.ruleB = options.ruleB;
    input.baseFilename = model.mix_base_filename;
    input.destinationFolder = model.mix_destination_folder;
    input.engine = model.engineText;
    input.silent = silent;
    input.protection = protectionSettings(protection, model.applicationTitle);
    return input;
}
