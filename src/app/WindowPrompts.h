#pragma once

#include "base/Prompts.h"

#include <QPointer>
#include <QWidget>

// The main window's prompts: modal message boxes and the password input box, all
// showing their texts as plain text (a file name never becomes markup).
class WindowPrompts : public Prompts {
public:
    explicit WindowPrompts(QWidget* parent = nullptr)
        : parent_(parent)
    {}

    void showMessage(const QString& text) override;
    // An input box with masked entry, wide enough for its caption and the file name
    // in its prompt; OK returns the entry, Cancel the empty text.
    QString askPassword(const QString& caption, const QString& prompt) override;
    // The general error display: a critical message box with the error's text.
    void showError(const QString& text) override;

private:
    QPointer<QWidget> parent_;
};
