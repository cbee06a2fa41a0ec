#pragma once

// Hand-written PDF files for cases the fixture builder cannot make through qpdf
// (an unknown security handler, a broken page tree, a lying page count): the
// objects are given as text and the cross-reference table is computed.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

inline QString writeRawPdf(const QString& path, const QStringList& objects, const QString& trailerExtra = QString())
{
    QByteArray out = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << out.size();
        out += QStringLiteral("%1 0 obj\n%2\nendobj\n").arg(i + 1).arg(objects[i]).toLatin1();
    }
    const qsizetype xref = out.size();
    out += QStringLiteral("xref\n0 %1\n0000000000 65535 f \n").arg(objects.size() + 1).toLatin1();
    for (qsizetype offset : offsets)
        out += QStringLiteral("%1 00000 n \n").arg(offset, 10, 10, QLatin1Char('0')).toLatin1();
    out += QStringLiteral("trailer\n<< /Size %1 /Root 1 0 R %2 >>\nstartxref\n%3\n%%EOF\n")
               .arg(objects.size() + 1)
               .arg(trailerExtra)
               .arg(xref)
               .toLatin1();
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(out);
    return path;
}
