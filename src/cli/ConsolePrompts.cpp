/*
 * Writes messages to standard error and holds the password dialogue on /dev/tty, so a question
 * works even when standard input or output is redirected. Without a terminal the answer is the
 * empty text, the same as a cancelled question.
 */
#include "cli/ConsolePrompts.h"

#include "cli/EchoOffWhileAsking.h"

#include <cerrno>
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
    // These settings are handed to echoOff below; failing to read them also shows that the device
    // is no terminal.
    termios saved{};
    const bool isTerminal = ::tcgetattr(tty, &saved) == 0;
    if (!isTerminal) {
        ::close(tty);
        return {};
    }
    (void)!::write(tty, question.constData(), static_cast<size_t>(question.size()));
    std::string entry;
    {
        // The inner block destroys echoOff before the descriptor is closed, while the terminal can
        // still be reached.
        const EchoOffWhileAsking echoOff(tty, saved);
        char c = 0;
        for (;;) {
            const ssize_t got = ::read(tty, &c, 1);
            if (got < 0 && errno == EINTR)
                continue;
            // End of input or a read error ends the entry like Enter does, keeping what was typed
            // so far.
            if (got != 1 || c == '\n' || c == '\r')
                break;
            entry.push_back(c);
        }
    }
    (void)!::write(tty, "\n", 1);
    ::close(tty);
    // Decoded only when complete, as a character may span several of the bytes read.
    return QString::fromLocal8Bit(entry.data(), static_cast<qsizetype>(entry.size()));
}
