#pragma once

#include <QWidget>
#include <memory>

class TFormTest;

// Creates the Protect Documents dialog settingsForm for the window, hidden, and
// hands it to the window's settingsButton.
std::unique_ptr<QWidget> createSettingsForm(TFormTest& form);
