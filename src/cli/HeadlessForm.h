#pragma once

#include "cli/CommandLine.h"
#include "cli/ConsolePrompts.h"
#include "engines/facades/TPdf.h"
#include "jobs/JobHost.h"
#include "localisation/TAppLanguages.h"
#include "shell/JobOptions.h"
#include "shell/ShellModel.h"

#include <QStringList>

// The main window's state and start-up steps without a single widget: protection
// settings, the remembered language and the three lists. The quiet command-line
// forms and the console-only answers run on it, so they need no display server
// and load no widget, font or platform plugin.
class HeadlessForm : public CommandLineHost, private JobHost {
public:
    // readsSettings false: the settings are neither read nor written (for the answers
    // that need none, --help and --version).
    explicit HeadlessForm(bool readsSettings = true);

    ShellModel& model() override { return model_; }
    void setCommandLine(bool on) override { _isCommandLine = on; }
    void setCommandLineSilent(bool on) override { _isCommandLineSilent = on; }
    bool runMerge() override;
    bool runSplitWithStartupSettings() override;
    void showMergePage() override {}
    void showError(const QString& text) override { prompts_.showError(text); }

    QString _getTranslation(const QString& key) const { return _app_languages.getTranslation(key); }

    bool _isCommandLine = false;
    bool _isCommandLineSilent = false;

private:
    Prompts& prompts() override { return prompts_; }
    QString translate(const QString& key) override { return _getTranslation(key); }
    void loadRememberedLanguage();

    ConsolePrompts prompts_;
    PdfEngines engines_;
    TAppLanguages _app_languages;
    ShellModel model_;
    ProtectionFields protection_;
};

// Runs the command line without a window; needs a QCoreApplication. Returns the exit code.
int runCommandLineWithoutWindow(const QStringList& arguments);
