#pragma once

#include <QString>

// What the Protect Documents dialog needs of the main window, so that the dialog does not
// depend on the window's class. The main window implements it over its fields
// _outputPdfPassword, _watermarkPath, _watermarkX, _watermarkY, its _getTranslation, its
// settingsButton (closed lock from glyphLocked, open lock from glyphUnlocked), its
// message box and its general error display. Tests implement it with a recorder.
struct SettingsDialogHost {
    virtual ~SettingsDialogHost() = default;

    // The window's protection fields, read when the dialog is shown and set on OK.
    virtual QString& outputPdfPassword() = 0;
    virtual QString& watermarkPath() = 0;
    virtual QString& watermarkX() = 0;
    virtual QString& watermarkY() = 0;

    // The language file's text for a key; empty when the key is missing.
    virtual QString translate(const QString& key) = 0;
    // settingsButton shows the closed lock (true) or the open lock (false).
    virtual void setSettingsButtonLocked(bool locked) = 0;
    // The OK handler has written to the settings store, which sets a damaged settings file
    // aside even when the password itself was not changed.
    virtual void settingsWritten() {}
    // A modal message box.
    virtual void showMessage(const QString& text) = 0;
    // The application's general error display, for an error that ended the OK handler.
    virtual void showError(const QString& text) = 0;
};
