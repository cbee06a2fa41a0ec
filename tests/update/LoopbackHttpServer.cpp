/*
 * Answers HTTP requests with canned bytes chosen by path. A new connection gets an empty buffer in
 * the pending table; incoming data collects there until the blank line that ends the head, then
 * the request is recorded, the buffer dropped and the route's bytes are sent. All this hangs on
 * signals, so the thread that owns the server must run an event loop. waitUntil does that for the
 * calling thread, while ServerThread supplies a second thread and makes its calls blocking, so
 * that a route is in place when route() returns.
 */
#include "LoopbackHttpServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

LoopbackHttpServer::LoopbackHttpServer()
{
    connect(&_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::onNewConnection);
    // Port 0 lets the system pick a free port, which url() reads back, so test programs running
    // side by side do not collide.
    _server.listen(QHostAddress::LocalHost, 0);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    _server.close();
}

QUrl LoopbackHttpServer::url(const QByteArray& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(_server.serverPort()).arg(QString::fromLatin1(path)));
}

void LoopbackHttpServer::route(const QByteArray& path, QByteArray bytes, Mode mode)
{
    _routes.insert(path, Route{std::move(bytes), mode});
}

void LoopbackHttpServer::redirectChain(const QByteArray& prefix, int hops, const QByteArray& target)
{
    for (int hop = 1; hop <= hops; ++hop) {
        // With 3 hops, the first two lead to prefix2 and prefix3 and the third to the target; zero
        // hops set no route.
        const QByteArray next = hop == hops ? target : prefix + QByteArray::number(hop + 1);
        route(prefix + QByteArray::number(hop), response(302, QByteArray(), {{"Location", url(next).toEncoded()}}));
    }
}

QByteArray LoopbackHttpServer::response(int status, const QByteArray& body,
                                        const QList<std::pair<QByteArray, QByteArray>>& headers, bool withLength)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
    for (const auto& [name, value] : headers)
        out += name + ": " + value + "\r\n";
    // Without a length, the close of the connection is what tells the client where the body ends.
    if (withLength)
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    return out + body;
}

void LoopbackHttpServer::onNewConnection()
{
    while (QTcpSocket* socket = _server.nextPendingConnection()) {
        ++_connections;
        socket->setParent(this);
        // The entry marks a connection not yet answered; onReadyRead removes it once the head is
        // complete.
        _pending.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    }
}

void LoopbackHttpServer::onReadyRead(QTcpSocket* socket)
{
    if (!_pending.contains(socket))
        return;  // answered already; ignore whatever else arrives
    QByteArray& head = _pending[socket];
    head += socket->readAll();
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0)
        return;

    Request request;
    // "GET /doc HTTP/1.1" gives the path /doc; trimming takes off the carriage return that
    // splitting at line feeds leaves.
    const QList<QByteArray> lines = head.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.path = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    _requests.append(request);
    _pending.remove(socket);

    const Route route = _routes.value(request.path, Route{response(404, "not here"), Mode::Answer});
    socket->write(route.bytes);
    switch (route.mode) {
    case Mode::Answer: socket->disconnectFromHost(); break;
    case Mode::Stall: break;
    case Mode::Drip: {
        // The timer is a child of the socket, so the drip ends when the socket is destroyed.
        auto* timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [socket] { socket->write("a"); });
        timer->start(50);
        break;
    }
    }
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
        // The short nested loop leaves deletions requested outside it pending, so they are carried
        // out here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

ServerThread::ServerThread()
    : _thread(new QThread)
    , _context(new QObject)
{
    _thread->start();
    _context->moveToThread(_thread);
    // Created inside the thread, so that its sockets and signals are served by that thread's event
    // loop.
    QMetaObject::invokeMethod(
        _context, [this] { _server = new LoopbackHttpServer; }, Qt::BlockingQueuedConnection);
}

ServerThread::~ServerThread()
{
    // The server has to be deleted in its own thread while that loop still runs; a blocking call
    // after quit() would not return.
    QMetaObject::invokeMethod(
        _context,
        [this] {
            delete _server;
            delete _context;
        },
        Qt::BlockingQueuedConnection);
    _thread->quit();
    _thread->wait();
    delete _thread;
}

void ServerThread::route(const QByteArray& path, const QByteArray& bytes)
{
    QMetaObject::invokeMethod(
        _context, [this, path, bytes] { _server->route(path, bytes); }, Qt::BlockingQueuedConnection);
}
