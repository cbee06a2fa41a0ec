/*
 * Runs the window program from creating the application object to the end of its event loop.
 */
#include "app/Startup.h"

#include "app/FolioweaveApplication.h"
#include "app/Main.h"
#include "app/SettingsFormOfWindow.h"

#include <QScreen>

int runWindowProgram(int& argc, char** argv, const QStringList& arguments)
{
    FolioweaveApplication application(argc, argv);
    TFormTest FormTest;            // FormCreate
    createSettingsForm(FormTest);  // settingsForm, hidden until settingsButton
    const CommandLineOutcome outcome = FormTest._runCommandLine(arguments);
    // The window is then never shown and no event loop starts; the window is destroyed before the
    // application object, in reverse order of creation.
    if (outcome.exitNow)
        return outcome.exitCode;
    if (const QScreen* screen = FormTest.screen())
        FormTest.fitToScreen(screen->availableGeometry());  // a small screen at a large scale
    FormTest.show();                                        // FormShow
    return application.exec();
}
