#include "cli/ConsolePrompts.h"

#include <cstdio>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace {

void writeLine(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

}  // namespace

void ConsolePrompts::showMessage(const QString& text)
{
    writeLine(stderr, text);
}

void ConsolePrompts::showError(const QString& text)
{
    writeLine(stderr, text);
}

QString ConsolePrompts::askPassword(const QString& caption, const QString& prompt)
{
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0)
        return {};
    const QByteArray question = (caption.isEmpty() ? prompt : caption + QStringLiteral(" - ") + prompt).toLocal8Bit() + ": ";
    termios saved{};
    const bool isTerminal = ::tcgetattr(tty, &saved) == 0;
    if (!isTerminal) {
        ::close(tty);
        return {};
    }
    (void)!::write(tty, question.constData(), static_cast<size_t>(question.size()));
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ICANON;
    ::tcsetattr(tty, TCSAFLUSH, &quiet);
    std::string entry;
    char c = 0;
    while (::read(tty, &c, 1) == 1 && c != '\n' && c != '\r')
        entry.push_back(c);
    ::tcsetattr(tty, TCSAFLUSH, &saved);
    (void)!::write(tty, "\n", 1);
    ::close(tty);
    return QString::fromLocal8Bit(entry.data(), static_cast<qsizetype>(entry.size()));
}
