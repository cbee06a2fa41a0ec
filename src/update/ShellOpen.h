#pragma once

#include "update/WebAddress.h"

#include <QString>

// Opens target with the user's default web browser (QDesktopServices::openUrl).
// Only web addresses (isWebAddress) are opened; a file path, "javascript:", "ftp:"
// or anything else is refused and false is returned. parameters exists for the
// callers' convenience and is not used: a web address carries its own query.
// Needs Qt Gui: a library of its own, linked by the window, which hands it to the
// update notice (UpdateNotice::setAddressOpener).
bool ShellOpen(const QString& target, const QString& parameters = QString());
