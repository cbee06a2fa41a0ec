#include "cli/HeadlessForm.h"

#include "base/EngineError.h"
#include "cli/Subcommands.h"
#include "engines/pdf/DocumentsLeftAtExit.h"
#include "jobs/Jobs.h"
#include "localisation/LanguageFolder.h"
#include "settings/RegistryAccess.h"
#include "shell/AppPaths.h"

HeadlessForm::HeadlessForm(bool readsSettings)
    : _app_languages(nullptr, [this](const QString& text) { prompts_.showMessage(text); })
    , model_(engines_, prompts_, [this](const QString& key) { return _getTranslation(key); })
{
    if (!readsSettings)
        return;
    protection_ = readProtectionFields();
    loadRememberedLanguage();
}

void HeadlessForm::loadRememberedLanguage()
{
    // The window's language set-up without its selector: the remembered language,
    // English when none is stored or its file is gone. A settings file that needs
    // mending is not written here: it changes only when the user sets a value.
    auto remember = [this](const QString& language) {
        try {
            WriteRegistryValueIfSound(RegistryRoot::CurrentUser, RegistryKeyPath, QStringLiteral("Language"), language,
                                      rdtString);
        } catch (const FolioweaveError& error) {
            prompts_.showError(error.message());
        }
    };
    QString language =
        registryValueText(ReadRegistryValue(RegistryRoot::CurrentUser, RegistryKeyPath, QStringLiteral("Language")));
    if (language.isEmpty()) {
        language = LanguageFolder::EnglishLanguage;
        remember(language);
    }
    const QString folder = LanguageFolder::languagesFolderIn(AppPaths::dataFolder());
    const auto choice = LanguageFolder::chooseLanguageFile(folder, language);
    if (choice.fellBackToEnglish)
        remember(LanguageFolder::EnglishLanguage);
    _app_languages.LoadTranslations(choice.path);
}

bool HeadlessForm::runMerge()
{
    return ::runMerge(gatherMergeInput(model_, protection_, _isCommandLineSilent), engines_, *this);
}

bool HeadlessForm::runSplitWithStartupSettings()
{
    return ::runSplit(gatherSplitInput(model_, SplitOptions{}, protection_, _isCommandLineSilent), engines_, *this);
}

int runCommandLineWithoutWindow(const QStringList& arguments)
{
    // The process ends with the job: its large documents are not taken apart.
    DocumentsLeftAtExit::leaveDocumentsAtExit();
    if (isSubcommand(arguments))
        return runSubcommand(arguments);
    HeadlessForm form(!commandLineAnswersAlone(arguments));
    const CommandLineOutcome outcome = runCommandLine(arguments, form);
    return outcome.exitNow ? outcome.exitCode : clsSuccess;
}
