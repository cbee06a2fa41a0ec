#pragma once

// A named pipe that code under test must never open. Opening a pipe for reading
// waits until a writer comes, so code that does would hang the test. While a
// WatchedPipe lives, a thread of its own keeps asking whether a reader holds the
// pipe; when one does, it opens the pipe for writing and closes it at once, so the
// reader sees an empty pipe and goes on, and opened() turns true. A faulty program
// then fails the test instead of stopping it.

#include <QString>

#include <atomic>
#include <thread>

class WatchedPipe {
public:
    // Makes the pipe at path (mkfifo); made() tells whether that worked.
    explicit WatchedPipe(const QString& path);
    ~WatchedPipe();
    WatchedPipe(const WatchedPipe&) = delete;
    WatchedPipe& operator=(const WatchedPipe&) = delete;

    const QString& path() const { return path_; }
    bool made() const { return made_; }
    // Whether anyone opened the pipe for reading so far.
    bool opened() const { return opened_; }

private:
    QString path_;
    bool made_ = false;
    std::atomic<bool> opened_{false};
    std::atomic<bool> stop_{false};
    std::thread watcher_;
};
