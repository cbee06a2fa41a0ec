#pragma once

#include <termios.h>

// Turns the terminal's echo off while a password is typed, and gives the terminal back
// as it was found whatever ends the question: the object going, or a signal. On
// SIGINT, SIGTERM, SIGHUP and SIGQUIT the settings are restored and the signal is
// raised again with its default action, so the program ends the way the shell
// expects; on SIGTSTP they are restored, the program stops, and when it is continued
// in the foreground echo goes off again. One question at a time.
class EchoOffWhileAsking {
public:
    // `terminal` stays open for the object's life; `saved` are its settings as found.
    EchoOffWhileAsking(int terminal, const termios& saved);
    ~EchoOffWhileAsking();
    EchoOffWhileAsking(const EchoOffWhileAsking&) = delete;
    EchoOffWhileAsking& operator=(const EchoOffWhileAsking&) = delete;
};
