#include "cli/SubcommandHost.h"

#include <QFileInfo>

#include <cstdio>

void SubcommandHost::setPasswordAnswer(std::optional<QString> answer)
{
    flush();
    answer_ = std::move(answer);
    answerUsed_ = false;
    asked_ = false;
}

void SubcommandHost::showMessage(const QString& text)
{
    // Held back one step: the inspection says why it asks before it asks, and that
    // is no news when the answer comes from a password file.
    flush();
    held_ = text;
    last_ = text;
}

void SubcommandHost::flush()
{
    if (held_.isNull())
        return;
    progress_.clear();
    const QByteArray line = QStringLiteral("folioweave: ").toLocal8Bit() + held_.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
    held_ = QString();
}

QString SubcommandHost::askPassword(const QString& caption, const QString& prompt)
{
    asked_ = true;
    if (answer_) {
        held_ = QString();
        answerUsed_ = true;
        return *answer_;
    }
    flush();
    progress_.clear();
    return terminal_.askPassword(caption, prompt);
}

void SubcommandHost::setProgressVisible(bool visible)
{
    flush();
    barVisible_ = visible;
    if (visible)
        progress_.setPercent(percent_);
    else
        progress_.clear();
}

void SubcommandHost::setProgress(int percent)
{
    flush();
    percent_ = percent;
    if (barVisible_)  // the jobs reset the hidden bar to 0 at the end
        progress_.setPercent(percent);
}

void SubcommandHost::mergeSourceStarted(int index, int count)
{
    flush();
    progress_.setSource(index, count, QFileInfo(mergeNames_.value(index - 1)).fileName());
}
