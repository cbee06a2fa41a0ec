#pragma once

#include <QString>

// Every message box and the password question go through this interface, so the
// same code runs in the window (message boxes, input box), on the console
// (standard error; password read from the terminal with echo off) and in tests
// (scripted answers). No test ever waits on a real modal dialog.
class Prompts {
public:
    virtual ~Prompts() = default;
    // A modal message box with the text (console: one line on standard error).
    virtual void showMessage(const QString& text) = 0;
    // A modal input box with masked entry. OK returns the entry, Cancel the empty text.
    virtual QString askPassword(const QString& caption, const QString& prompt) = 0;
    // The window's general error display, for an error that ended an operation.
    virtual void showError(const QString& text) { showMessage(text); }
};
