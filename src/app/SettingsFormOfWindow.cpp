/*
 * Ties the settings dialog to the window, which serves it both as host for its fields and as
 * parent.
 */
#include "app/SettingsFormOfWindow.h"

#include "app/Main.h"
#include "app/UnitSettings.h"

TsettingsForm* createSettingsForm(TFormTest& form)
{
    auto* settingsForm = new TsettingsForm(form, &form);
    settingsForm->setObjectName(QStringLiteral("settingsForm"));
    settingsForm->hide();
    form.setSettingsDialog(settingsForm, [settingsForm] { settingsForm->exec(); });
    return settingsForm;
}
