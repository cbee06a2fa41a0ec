#pragma once

#include <QString>

// True for an address the program may hand to the web browser: a valid URL whose
// scheme is http or https (letter case ignored) and that names a host.
bool isWebAddress(const QString& text);

// Opens target with the user's default web browser (QDesktopServices::openUrl).
// Only web addresses (isWebAddress) are opened; a file path, "javascript:", "ftp:"
// or anything else is refused and false is returned. parameters exists for the
// callers' convenience and is not used: a web address carries its own query.
bool ShellOpen(const QString& target, const QString& parameters = QString());
