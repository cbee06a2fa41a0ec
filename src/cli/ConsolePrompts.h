#pragma once

#include "base/Prompts.h"

// Prompts for the quiet command line: messages go to standard error, one line
// each; the password question reads from the controlling terminal with echo off,
// and counts as cancelled when there is no terminal (a script, a pipe, CI). The
// terminal is left as it was found, also when a signal ends or stops the question.
class ConsolePrompts : public Prompts {
public:
    void showMessage(const QString& text) override;
    QString askPassword(const QString& caption, const QString& prompt) override;
    void showError(const QString& text) override;
};
