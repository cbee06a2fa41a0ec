#include "app/SettingsFormOfWindow.h"

#include "app/Main.h"

std::unique_ptr<QWidget> createSettingsForm(TFormTest& form)
{
    (void)form;
    return {};
}
