// The quiet forms' password question on a real terminal (a pseudo-terminal): whatever
// ends or stops the question, the terminal's echo is as it was found.

#include "support/PdfFixtures.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <vector>

namespace {

class TerminalEcho : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        FixtureSpec locked;
        locked.pages = 2;
        locked.labelPrefix = "L";
        locked.encryption = FixtureEncryption::Aes256;
        locked.userPassword = "open";
        locked.ownerPassword = "owner";
        makePdf(path("locked.pdf"), locked);
        makePdf(path("b.pdf"), 1, "B");
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    void TearDown() override
    {
        finish();
        ::close(master);
        ::close(slave);
    }

    // Ends the program and its session leader, if they still run.
    void finish()
    {
        if (child > 0)
            ::kill(child, SIGKILL);
        if (leader > 0)
            ::waitpid(leader, nullptr, 0);
        if (statusPipe >= 0)
            ::close(statusPipe);
        child = leader = statusPipe = -1;
    }

    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // Starts "folioweave -qm locked.pdf b.pdf -o out.pdf" as a shell would start a job:
    // a small session leader with the pseudo-terminal as its controlling terminal
    // starts the program in a process group of its own, in the terminal's foreground,
    // and reports every change of its state (waitpid with WUNTRACED) through a pipe.
    void startMergeAskingForPassword()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        QByteArrayList envText;
        for (const QString& entry : env.toStringList())
            envText.append(entry.toLocal8Bit());
        const QByteArrayList argText{QByteArrayLiteral(FOLIOWEAVE_EXECUTABLE), "-qm", QFile::encodeName(path("locked.pdf")),
                                     QFile::encodeName(path("b.pdf")),         "-o",  QFile::encodeName(path("out.pdf"))};
        std::vector<char*> envp, argv;
        for (const QByteArray& e : envText)
            envp.push_back(const_cast<char*>(e.constData()));
        envp.push_back(nullptr);
        for (const QByteArray& a : argText)
            argv.push_back(const_cast<char*>(a.constData()));
        argv.push_back(nullptr);
        const QByteArray workDir = QFile::encodeName(dir.path());
        int reports[2];
        ASSERT_EQ(::pipe(reports), 0);

        // Only async-signal-safe calls after fork().
        leader = ::fork();
        ASSERT_GE(leader, 0);
        if (leader == 0) {
            ::close(reports[0]);
            ::close(master);
            ::setsid();
            ::ioctl(slave, TIOCSCTTY, 0);
            const pid_t job = ::fork();
            if (job == 0) {
                struct sigaction plain {};
                plain.sa_handler = SIG_IGN;
                ::sigaction(SIGTTOU, &plain, nullptr);
                ::setpgid(0, 0);
                ::tcsetpgrp(slave, ::getpid());
                plain.sa_handler = SIG_DFL;
                for (int signal : {SIGTTOU, SIGINT, SIGTERM, SIGHUP, SIGTSTP})
                    ::sigaction(signal, &plain, nullptr);
                ::dup2(slave, 0);
                ::dup2(slave, 1);
                ::dup2(slave, 2);
                ::close(reports[1]);
                if (::chdir(workDir.constData()) == 0)
                    ::execve(argv[0], argv.data(), envp.data());
                ::_exit(127);
            }
            (void)!::write(reports[1], &job, sizeof job);
            for (;;) {
                int status = 0;
                if (::waitpid(job, &status, WUNTRACED) != job)
                    ::_exit(1);
                (void)!::write(reports[1], &status, sizeof status);
                if (!WIFSTOPPED(status))
                    ::_exit(0);
            }
        }
        ::close(reports[1]);
        statusPipe = reports[0];
        ASSERT_EQ(::read(statusPipe, &child, sizeof child), ssize_t(sizeof child));
    }

    bool echoOn() const
    {
        termios now{};
        return ::tcgetattr(slave, &now) == 0 && (now.c_lflag & ECHO) != 0;
    }

    bool reportWaiting(int timeoutMs) const
    {
        pollfd report{statusPipe, POLLIN, 0};
        return ::poll(&report, 1, timeoutMs) > 0;
    }

    // Waits until the terminal's echo is `on` (reading away what the program writes);
    // false when the program's state changes first or it does not happen within a minute.
    bool waitForEcho(bool on)
    {
        for (int i = 0; i < 6000; ++i) {
            char drained[256];
            while (::read(master, drained, sizeof drained) > 0) {}
            if (echoOn() == on)
                return true;
            if (reportWaiting(10))
                return echoOn() == on;
        }
        return false;
    }

    // The program's next change of state, as waitpid(WUNTRACED) gives it; -1 when none
    // comes within a minute.
    int nextStatus()
    {
        int status = -1;
        if (!reportWaiting(60000) || ::read(statusPipe, &status, sizeof status) != ssize_t(sizeof status))
            return -1;
        if (!WIFSTOPPED(status))
            child = -1;
        return status;
    }

    QTemporaryDir dir;
    int master = -1;
    int slave = -1;
    int statusPipe = -1;
    pid_t leader = -1;
    pid_t child = -1;  // the program
};

TEST_F(TerminalEcho, ASignalThatEndsTheQuestionGivesTheEchoBackAndEndsByThatSignal)
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        ASSERT_TRUE(echoOn()) << "a new terminal echoes";
        startMergeAskingForPassword();
        ASSERT_TRUE(waitForEcho(false)) << "the password question turns echo off";
        ASSERT_EQ(::kill(child, signal), 0);
        const int status = nextStatus();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "the status the shell expects, " << status;
        EXPECT_TRUE(echoOn()) << "the echo is back on";
        EXPECT_FALSE(QFileInfo::exists(path("out.pdf")));
        finish();
    }
}

TEST_F(TerminalEcho, StoppingTheQuestionGivesTheEchoBackAndContinuingAsksOnQuietly)
{
    startMergeAskingForPassword();
    ASSERT_TRUE(waitForEcho(false));
    ASSERT_EQ(::kill(child, SIGTSTP), 0);
    const int stopped = nextStatus();
    ASSERT_TRUE(WIFSTOPPED(stopped)) << stopped;
    EXPECT_TRUE(echoOn()) << "a stopped question leaves the terminal echoing";

    ASSERT_EQ(::kill(child, SIGCONT), 0);
    EXPECT_TRUE(waitForEcho(false)) << "asked again without echo once continued";
    ASSERT_EQ(::write(master, "open\n", 5), 5);
    const int status = nextStatus();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(echoOn());
    EXPECT_EQ(pageLabels(path("out.pdf")), (QStringList{"L1", "L2", "B1"}));
}

}  // namespace
