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

inline ProgramResult runProgram(const QString& workingDirectory, const QString& home, const QStringList& arguments,
                                const QByteArray& input = QByteArray())
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    process.setProcessEnvironment(env);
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
