#pragma once

#include <QString>
#include <QVector>

// What a subcommand wrote, for scripts: with --json one object on standard output
// at the end, {"outputs": [{"path": "...", "pages": N}, ...]}, every file in the
// order written; a run that failed adds "error" with the reason.
class JsonSummary {
public:
    void add(const QString& path, qint32 pages);
    QByteArray text(const QString& error = QString()) const;  // one line

private:
    struct Output {
        QString path;
        qint32 pages;
    };
    QVector<Output> outputs_;
};
