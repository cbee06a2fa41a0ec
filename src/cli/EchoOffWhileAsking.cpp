/*
 * Keeps the terminal's settings in file-level variables, because signal handlers take no other
 * argument through which they could reach them. The constructor fills these first, then installs
 * the handlers, then turns echo off; the destructor restores the terminal while the handlers are
 * still in place and only then puts the earlier ones back. A second object alive at the same time
 * would overwrite the first one's state.
 */
#include "cli/EchoOffWhileAsking.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// What the handlers need; written before they are installed, only read by them.
int terminal = -1;
termios found{};
termios quiet{};
struct sigaction previousEnding[sizeof EndingSignals / sizeof EndingSignals[0]];
struct sigaction previousStop {};
struct sigaction previousContinue {};
volatile sig_atomic_t asking = 0;

bool inForeground()
{
    return ::tcgetpgrp(terminal) == ::getpgrp();
}

void unblock(int signal)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// Everything here is async-signal-safe.
void onEnd(int signal)
{
    ::tcsetattr(terminal, TCSANOW, &found);
    // The signal is blocked while its own handler runs, so it needs the default action and then
    // unblocking before the raise; otherwise it would stay pending until the handler returns.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    unblock(signal);
    ::raise(signal);
}

void onStop(int)
{
    const int savedErrno = errno;
    ::tcsetattr(terminal, TCSANOW, &found);
    struct sigaction fallback {
    }, ours{};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    // The handler's own registration is kept in `ours` and put back after the stop, so a second
    // Ctrl+Z is caught as well. SIGCONT is blocked meanwhile, so onContinue runs once this handler
    // is done.
    sigaction(SIGTSTP, &fallback, &ours);
    unblock(SIGTSTP);
    ::raise(SIGTSTP);  // stops here until continued
    sigaction(SIGTSTP, &ours, nullptr);
    errno = savedErrno;
}

void onContinue(int)
{
    const int savedErrno = errno;
    // In the background the terminal belongs to another program, whose echo this would turn off.
    if (asking && inForeground())
        ::tcsetattr(terminal, TCSANOW, &quiet);
    errno = savedErrno;
}

void install(int signal, void (*handler)(int), struct sigaction* previous)
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // No handled signal interrupts another's handler, so two of them don't change the terminal at
    // once.
    for (int blocked : EndingSignals)
        sigaddset(&action.sa_mask, blocked);
    sigaddset(&action.sa_mask, SIGTSTP);
    sigaddset(&action.sa_mask, SIGCONT);
    sigaddset(&action.sa_mask, SIGTTOU);  // so that a restore from the background is made, not stopped
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, previous);
}

}  // namespace

EchoOffWhileAsking::EchoOffWhileAsking(int tty, const termios& saved)
{
    terminal = tty;
    found = saved;
    quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // Line mode makes the terminal deliver whole lines, even if it was found without it.
    quiet.c_lflag |= ICANON;
    for (size_t i = 0; i < sizeof EndingSignals / sizeof EndingSignals[0]; ++i) {
        // A signal the program was started to ignore stays ignored.
        sigaction(EndingSignals[i], nullptr, &previousEnding[i]);
        if (previousEnding[i].sa_handler != SIG_IGN)
            install(EndingSignals[i], onEnd, &previousEnding[i]);
    }
    sigaction(SIGTSTP, nullptr, &previousStop);
    if (previousStop.sa_handler != SIG_IGN)
        install(SIGTSTP, onStop, &previousStop);
    install(SIGCONT, onContinue, &previousContinue);
    asking = 1;
    ::tcsetattr(terminal, TCSAFLUSH, &quiet);
}

EchoOffWhileAsking::~EchoOffWhileAsking()
{
    ::tcsetattr(terminal, TCSAFLUSH, &found);
    asking = 0;
    for (size_t i = 0; i < sizeof EndingSignals / sizeof EndingSignals[0]; ++i)
        sigaction(EndingSignals[i], &previousEnding[i], nullptr);
    sigaction(SIGTSTP, &previousStop, nullptr);
    sigaction(SIGCONT, &previousContinue, nullptr);
}
