// folioweave-page-renderer: draws thumbnails of PDF pages for the window, which
// starts it and talks to it through its stdin and stdout (renderer/RenderProtocol.h).
// A page that crashes Qt PDF or never ends takes down only this process: the
// window shows a placeholder and starts another. It ends when its stdin closes.

#include "renderer/PageDrawing.h"
#include "renderer/RenderProtocol.h"

#include <QCoreApplication>
#include <QIODevice>

#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cerrno>

namespace {

bool readAll(char* data, size_t size)
{
    while (size > 0) {
        const ssize_t got = ::read(STDIN_FILENO, data, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        size -= size_t(got);
    }
    return true;
}

bool writeAll(const QByteArray& bytes)
{
    const char* data = bytes.constData();
    size_t size = size_t(bytes.size());
    while (size > 0) {
        const ssize_t put = ::write(STDOUT_FILENO, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        size -= size_t(put);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // Gone with the window, whatever way it ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() == 1)
        return 0;
    QCoreApplication app(argc, argv);
    PageDrawing drawing;
    for (;;) {
        char head[4];
        if (!readAll(head, sizeof head))
            return 0;
        const quint32 length = qFromBigEndian<quint32>(head);
        if (length > RenderProtocol::MaxFrame)
            return 1;
        QByteArray payload(qsizetype(length), Qt::Uninitialized);
        if (!readAll(payload.data(), length))
            return 0;
        QDataStream in(payload);
        RenderProtocol::prepare(in);
        quint64 id = 0, generation = 0;
        QString path, password;
        qint32 page = 0, side = 0;
        in >> id >> generation >> path >> password >> page >> side;
        if (in.status() != QDataStream::Ok)
            return 1;
        RenderProtocol::Status status = RenderProtocol::NotDrawn;
        const QImage image = drawing.draw(path, password, generation, page, std::clamp(side, 1, RenderProtocol::MaxSide), status);
        QByteArray answer;
        QDataStream out(&answer, QIODevice::WriteOnly);
        RenderProtocol::prepare(out);
        out << id << qint32(status);
        if (status == RenderProtocol::Drawn)
            out << QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()) << qint32(image.width())
                << qint32(image.height());
        else
            out << QByteArray() << qint32(0) << qint32(0);
        if (!writeAll(RenderProtocol::frame(answer)))
            return 0;
    }
}
