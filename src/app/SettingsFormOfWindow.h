#pragma once

class TFormTest;
class TsettingsForm;

// Creates the Protect Documents dialog settingsForm for the window, hidden, owned by
// the window and placed over it, and hands it to the window's settingsButton, which
// shows it modally.
TsettingsForm* createSettingsForm(TFormTest& form);
