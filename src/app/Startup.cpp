#include "app/Startup.h"

#include "app/FolioweaveApplication.h"
#include "app/Main.h"
#include "app/SettingsFormOfWindow.h"

int runWindowProgram(int& argc, char** argv, const QStringList& arguments)
{
    FolioweaveApplication application(argc, argv);
    TFormTest FormTest;                                   // FormCreate
    createSettingsForm(FormTest);                         // settingsForm, hidden until settingsButton
    const CommandLineOutcome outcome = FormTest._runCommandLine(arguments);
    if (outcome.exitNow)
        return outcome.exitCode;
    FormTest.show();                                      // FormShow
    return application.exec();
}
