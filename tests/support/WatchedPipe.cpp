#include "support/WatchedPipe.h"

#include <QFile>

#include <chrono>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

WatchedPipe::WatchedPipe(const QString& path)
    : path_(path)
{
    const QByteArray name = QFile::encodeName(path);
    made_ = ::mkfifo(name.constData(), 0600) == 0;
    if (!made_)
        return;
    watcher_ = std::thread([this, name] {
        while (!stop_) {
            // Opening for writing without waiting succeeds only while a reader has it open.
            const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                opened_ = true;
                ::close(fd);  // the reader reads the end of the pipe
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
}

WatchedPipe::~WatchedPipe()
{
    stop_ = true;
    if (watcher_.joinable())
        watcher_.join();
}
