#pragma once

#include <QByteArray>
#include <QString>

// A look at the settings file itself, line by line, before QSettings parses it: QSettings
// keeps a parsed file in a process-wide cache while its size and time stay the same, and
// only its first parse reports a format error or refused access.
//
// Damaged means: a line that is not UTF-8 text or holds a NUL byte, or a section line
// without its closing bracket. Such a line is left out, and so is every line below a
// broken section line up to the next whole one (which section they belong to is not
// known); every other line can still be read.
enum class SettingsFileState { Missing, Unreadable, Damaged, Usable };

struct SettingsFileScan {
    SettingsFileState state = SettingsFileState::Missing;
    QByteArray readableText;  // Damaged: the lines that can still be read
    // Damaged: a line left out names the output password, or its name cannot be read,
    // so a password may have been kept there.
    bool passwordMayBeLost = false;
};

SettingsFileScan scanSettingsFile(const QString& file);
