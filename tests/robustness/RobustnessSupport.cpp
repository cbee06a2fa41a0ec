/*
 * Prepares folders for the robustness tests and reads output files back, through the qpdf library
 * for the producer and through the qpdf command for the page count, so that jobs are judged by
 * what they left on disk.
 */
#include "RobustnessSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <qpdf/QPDF.hh>

QString WorkFolder::folder(const QString& name) const
{
    QDir(dir.path()).mkpath(name);
    return path(name) + QLatin1Char('/');
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString producerOf(const QString& path)
{
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(QFile::encodeName(path).constData());
    auto producer = pdf.getTrailer().getKey("/Info").getKey("/Producer");
    return producer.isString() ? QString::fromStdString(producer.getUTF8Value()) : QString();
}

int cliPageCount(const QString& path)
{
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), path});
    if (!qpdf.waitForFinished(60000) || qpdf.exitStatus() != QProcess::NormalExit || qpdf.exitCode() != 0)
        return -1;
    bool ok = false;
    // The ok flag tells a printed 0 from text that is no number, which gives -1.
    const int pages = QString::fromLatin1(qpdf.readAllStandardOutput()).trimmed().toInt(&ok);
    return ok ? pages : -1;
}
