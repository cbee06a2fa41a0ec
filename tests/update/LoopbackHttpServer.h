#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>
#include <functional>
#include <utility>

class QTcpSocket;
class QThread;

// A minimal HTTP/1.1 server on 127.0.0.1 for the update check's tests. It runs in the
// test's (main) thread and answers each request with the raw bytes set for its path:
// so status lines, headers and bodies are exactly what a test wrote, including wrong ones.
class LoopbackHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray path;
        QHash<QByteArray, QByteArray> headers;  // lower-case names
    };

    enum class Mode {
        Answer,  // write the bytes, then close the connection
        Stall,   // write the bytes (maybe none) and keep the connection open, silent
        Drip,    // write the bytes, then one more byte every 50 ms, never ending
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer() override;

    QUrl url(const QByteArray& path) const;
    void route(const QByteArray& path, QByteArray bytes, Mode mode = Mode::Answer);
    // /<prefix>1 -> /<prefix>2 -> ... -> /<prefix><hops> -> target, each a 302.
    void redirectChain(const QByteArray& prefix, int hops, const QByteArray& target);

    int connectionCount() const { return _connections; }
    const QList<Request>& requests() const { return _requests; }

    // A complete response: status line, the headers given, Content-Length (unless
    // withLength is false), Connection: close, and the body.
    static QByteArray response(int status, const QByteArray& body, const QList<std::pair<QByteArray, QByteArray>>& headers = {},
                               bool withLength = true);

private:
    struct Route {
        QByteArray bytes;
        Mode mode = Mode::Answer;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);

    QTcpServer _server;
    QHash<QByteArray, Route> _routes;
    QHash<QTcpSocket*, QByteArray> _pending;
    QList<Request> _requests;
    int _connections = 0;
};

// A LoopbackHttpServer running in a thread of its own, for tests in which the main
// thread must not run events while the server answers.
class ServerThread {
public:
    ServerThread();
    ~ServerThread();
    QUrl url(const QByteArray& path) const { return _server->url(path); }
    void route(const QByteArray& path, const QByteArray& bytes);

private:
    QThread* _thread;
    QObject* _context;
    LoopbackHttpServer* _server = nullptr;
};

// Runs the main thread's event loop until condition holds or timeoutMs have passed.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs);

// Records the addresses handed to the web browser (a QDesktopServices URL handler).
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};
