// TFormTest: the command line, run once by the start-up before the window is shown.

#include "app/Main.h"

#include <QTabWidget>

CommandLineOutcome TFormTest::_runCommandLine(const QStringList& arguments)
{
    return runCommandLine(arguments, *this);
}

void TFormTest::showMergePage()
{
    PageControl1->setCurrentWidget(TabMerge);
}
