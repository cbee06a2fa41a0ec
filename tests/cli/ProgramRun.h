#pragma once

// Runs the built folioweave as a script would: in a new session (no controlling
// terminal), with no display server, settings of its own and a given standard input.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

struct ProgramResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// No display server, no platform plugin chosen, no session bus; settings and data
// folders of its own under `home`.
inline QProcessEnvironment scriptEnvironment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    return env;
}

inline ProgramResult runProgram(const QString& workingDirectory, const QString& home, const QStringList& arguments,
                                const QByteArray& input = QByteArray())
{
    QProcess process;
    process.setProcessEnvironment(scriptEnvironment(home));
    process.setWorkingDirectory(workingDirectory);
    if (input.isNull())
        process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral("setsid"), QStringList{QStringLiteral(FOLIOWEAVE_EXECUTABLE)} + arguments);
    if (!input.isNull()) {
        process.write(input);
        process.closeWriteChannel();
    }
    EXPECT_TRUE(process.waitForFinished(60000)) << "folioweave did not finish";
    ProgramResult result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}
