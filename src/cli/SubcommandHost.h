#pragma once

#include "cli/ConsolePrompts.h"
#include "cli/JsonSummary.h"
#include "cli/ProgressLine.h"
#include "jobs/JobHost.h"

#include <functional>
#include <optional>

// What the subcommands' jobs and list inspection talk to: messages on standard
// error after "folioweave: ", the password question answered from a password file
// when one was given for the input being listed (else asked on the terminal, as
// the quiet forms do), the progress line and the summary of what was written.
class SubcommandHost : public JobHost, public Prompts {
public:
    SubcommandHost(std::function<QString(const QString&)> translate, ProgressLine& progress, JsonSummary& summary)
        : translate_(std::move(translate))
        , progress_(progress)
        , summary_(summary)
    {}
    ~SubcommandHost() override { flush(); }

    // The answer for the next inspection; nullopt: ask on the terminal.
    void setPasswordAnswer(std::optional<QString> answer);
    bool passwordAnswerUsed() const { return answerUsed_; }
    // The password was asked for since the last setPasswordAnswer.
    bool passwordAsked() const { return asked_; }
    // The last message shown, the reason of a job that refused.
    const QString& lastMessage() const { return last_; }

    // Prompts
    void showMessage(const QString& text) override;
    QString askPassword(const QString& caption, const QString& prompt) override;
    void showError(const QString& text) override { showMessage(text); }

    // JobHost
    Prompts& prompts() override { return *this; }
    QString translate(const QString& key) override { return translate_(key); }
    void setProgressVisible(bool visible) override;
    void setProgress(int percent) override;
    void outputSaved(const QString& path, qint32 pageCount) override { summary_.add(path, pageCount); }
    void mergeSourceStarted(int index, int count) override;

    void setMergeSourceNames(QStringList names) { mergeNames_ = std::move(names); }
    // Writes a message held back (see showMessage).
    void flush();
    void discardHeld() { held_ = QString(); }

private:
    std::function<QString(const QString&)> translate_;
    ProgressLine& progress_;
    JsonSummary& summary_;
    ConsolePrompts terminal_;
    std::optional<QString> answer_;
    bool answerUsed_ = false;
    bool asked_ = false;
    QString last_;
    QString held_;
    QStringList mergeNames_;
    bool barVisible_ = false;
    int percent_ = 0;
};
