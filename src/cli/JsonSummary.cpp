#include "cli/JsonSummary.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// The text as a JSON string, quoted and escaped.
QByteArray jsonString(const QString& text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

}  // namespace

void JsonSummary::add(const QString& path, qint32 pages)
{
    outputs_.append(Output{QFileInfo(path).absoluteFilePath(), pages});
}

QByteArray JsonSummary::text(const QString& error) const
{
    // Written by hand so the keys keep the order scripts read them in: path, pages.
    QByteArray json = "{\"outputs\": [";
    for (qsizetype i = 0; i < outputs_.size(); ++i) {
        if (i > 0)
            json += ", ";
        json += "{\"path\": " + jsonString(outputs_[i].path) + ", \"pages\": " + QByteArray::number(outputs_[i].pages) + '}';
    }
    json += ']';
    if (!error.isEmpty())
        json += ", \"error\": " + jsonString(error);
    return json + "}\n";
}
