/*
 * Starts the job probe as a child process under the given ceilings, waits for it within a
 * wall-clock budget and turns its exit status and printed lines into a ProbeRun. The output is
 * read as "key=value" lines, while the raw text is kept for failure messages. Tests then ask
 * wellBehaved() for the verdict and describe() for the reason, both of which only look at the
 * fields filled here.
 */
#include "JobProbe.h"

#include "support/PermissionsBinding.h"

#include <QDir>
#include <QProcess>

#include <signal.h>
#include <unistd.h>

bool ProbeRun::wellBehaved() const
{
    // An inspection passes on its page count alone; a job that printed no count must have printed
    // a result. A silent exit with code 0 leaves pages at -2 and result empty, so it fails.
    return finished && !crashed && exitCode == 0 && !allocationFailed
           && (pages != -2 || result == QLatin1String("ok") || result.startsWith(QLatin1String("error: ")));
}

std::string ProbeRun::describe() const
{
    QString text;
    // A hang is tested first because the killed process also reports a crash, by SIGKILL.
    if (!finished)
        text += QStringLiteral("[hang: killed after its wall-clock budget] ");
    else if (crashed)
        text += QStringLiteral("[ended by signal %1 (SIGXCPU %2 is the CPU ceiling)] ").arg(exitCode).arg(SIGXCPU);
    else if (exitCode != 0)
        text += QStringLiteral("[exit code %1] ").arg(exitCode);
    if (allocationFailed)
        text += QStringLiteral("[an allocation hit the memory ceiling] ");
    return (text + output).toStdString();
}

ProbeRun runJobProbe(const QStringList& arguments, const ProbeCeilings& ceilings)
{
    QStringList args{QStringLiteral("--memory-mb"), QString::number(ceilings.memoryMb), QStringLiteral("--cpu-seconds"),
                     QString::number(ceilings.cpuSeconds)};
    if (ceilings.fileSize >= 0)
        args << QStringLiteral("--file-size") << QString::number(ceilings.fileSize);
    args << arguments;

    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    // Its own process group, so that a hang is ended with everything it started;
    // bound by file permissions when the test thread is (PermissionsBinding).
    process.setChildProcessModifier([] {
        ::setpgid(0, 0);
        keepPermissionsBindingInChild();
    });
    process.start(QStringLiteral(JOB_PROBE), args);
    ProbeRun run;
    // The CPU ceiling ends a busy process; this ends one that waits on something.
    const int budgetMs = (ceilings.cpuSeconds * 2 + 30) * 1000 * (kSanitizedBuild ? 10 : 1);
    // With the default 60 CPU seconds this is (60 * 2 + 30) * 1000 = 150000 ms, and ten times that
    // in a sanitized build.
    run.finished = process.waitForFinished(budgetMs);
    if (!run.finished) {
        ::kill(-static_cast<pid_t>(process.processId()), SIGKILL);
        // Collects the killed child, so that its status and output can be read below; finished
        // stays false.
        process.waitForFinished(5000);
    }
    run.crashed = process.exitStatus() == QProcess::CrashExit;
    run.exitCode = process.exitCode();
    run.output = QString::fromUtf8(process.readAll());
    for (const QString& line : run.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString key = line.section(QLatin1Char('='), 0, 0);
        // Takes everything after the first '=', so "result=error: a=b" gives "error: a=b".
        const QString value = line.section(QLatin1Char('='), 1);
        if (key == QLatin1String("pages"))
            run.pages = value.toInt();
        else if (key == QLatin1String("result"))
            run.result = value;
        else if (key == QLatin1String("message"))
            run.messages << value;
        else if (key == QLatin1String("allocation-failed"))
            run.allocationFailed = true;
    }
    return run;
}

QStringList allEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}
