/*
 * Formats progress as text and passes it to draw(), which skips a repeat of the last text and
 * either redraws one terminal line or appends a log line.
 */
#include "cli/ProgressLine.h"

#include <cstdio>

ProgressLine::ProgressLine(bool shown, bool terminal, QString label)
    : shown_(shown)
    , terminal_(terminal)
    , label_(std::move(label))
{}

void ProgressLine::setPercent(int percent)
{
    draw(QStringLiteral("%1 %2%").arg(label_).arg(percent, 3));
}

void ProgressLine::setSource(int index, int count, const QString& name)
{
    draw(QStringLiteral("%1 %2/%3 %4").arg(label_).arg(index).arg(count).arg(name));
}

void ProgressLine::draw(const QString& text)
{
    if (!shown_ || text == last_)
        return;
    last_ = text;
    const QByteArray line = QStringLiteral("folioweave: ").toLocal8Bit() + text.toLocal8Bit();
    if (terminal_)
        std::fprintf(stderr, "\r%s\033[K", line.constData());
    else
        std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
    // Log lines are not marked as drawn, so clear() leaves them alone.
    drawn_ = terminal_;
}

void ProgressLine::clear()
{
    if (!drawn_)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
    // Without this, the same text would not be drawn again after a message.
    last_.clear();
}
