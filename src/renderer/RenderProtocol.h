#pragma once

// The pipe between the window and its page drawing program
// (folioweave-page-renderer). Both ways a message is a frame: its length in 4
// bytes (big-endian), then that many bytes written by QDataStream (Qt 6.0 format).
//   request, on the program's stdin:  quint64 id, quint64 generation, QString path,
//                                      QString password, qint32 page (from 1), qint32 side
//   answer, on its stdout:             quint64 id, qint32 status, QByteArray pixels,
//                                      qint32 width, qint32 height (pixels: ARGB32
//                                      premultiplied, width * 4 bytes a line)
// The password travels only here, never on the command line or in the environment.
// A request of a newer generation closes the files opened before: they may have changed.

#include <QByteArray>
#include <QDataStream>
#include <QtEndian>

namespace RenderProtocol {

// What an answer says of its page (the window's PageFailure, the first five).
enum Status : qint32 { Drawn = 0, FileMissing = 1, Damaged = 2, Password = 3, NotDrawn = 4 };

// No frame is longer: a thumbnail is about 100 KB, a request a few hundred bytes.
constexpr quint32 MaxFrame = 8u * 1024 * 1024;
// The largest side an answer's picture may have.
constexpr int MaxSide = 2048;

inline QByteArray frame(const QByteArray& payload)
{
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian<quint32>(static_cast<quint32>(payload.size()), out.data());
    return out + payload;
}

enum class Take { Frame, NeedMore, TooLong };

// Takes the first whole frame off `buffer` into `payload`.
inline Take takeFrame(QByteArray& buffer, QByteArray& payload)
{
    if (buffer.size() < 4)
        return Take::NeedMore;
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    if (length > MaxFrame)
        return Take::TooLong;
    if (quint64(buffer.size()) < 4 + quint64(length))
        return Take::NeedMore;
    payload = buffer.mid(4, length);
    buffer.remove(0, 4 + length);
    return Take::Frame;
}

inline void prepare(QDataStream& stream)
{
    stream.setVersion(QDataStream::Qt_6_0);
}

}  // namespace RenderProtocol
