// TFormTest: the command line, run once by the start-up before the window is shown.

#include "app/Main.h"

#include <QTabWidget>

#include <cstdio>

CommandLineOutcome TFormTest::_runCommandLine(const QStringList& arguments)
{
    return runCommandLine(arguments, *this);
}

void TFormTest::showMergePage()
{
    PageControl1->setCurrentWidget(TabMerge);
}

void TFormTest::ShowMessageConsole(const QString& text)
{
    const QByteArray line = text.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
    std::fflush(stdout);
}
