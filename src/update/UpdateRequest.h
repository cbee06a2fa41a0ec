#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

// How one update check asks the web site: where, with which limits.
struct UpdateCheckOptions {
    QUrl endpoint;                    // defaultUpdateEndpoint() unless a test says otherwise
    int connectTimeoutMs = 4000;      // until the server starts to answer
    int responseTimeoutMs = 4000;     // longest silence while the answer arrives
    int totalTimeoutMs = 20000;       // ceiling for the whole check, so a server dripping
                                      // bytes cannot keep the worker alive
    int maxRedirects = 5;             // redirections followed in a row
    qint64 maxBodyBytes = 64 * 1024;  // a larger body is not an update document

    UpdateCheckOptions();
};

// The product's only update address: https://<web host>/updates/folioweave.json.
QUrl defaultUpdateEndpoint();

// "Folioweave/" followed by the running version.
QString updateUserAgent(const QString& runningVersion);

// The GET request of a check: user agent, response timeout, redirections that never
// lower the security (no https -> http) up to maxRedirects. Accept-Encoding is left to
// Qt, which then also decompresses gzip and deflate bodies.
QNetworkRequest buildUpdateRequest(const UpdateCheckOptions& options, const QString& userAgent);

// The charset parameter of a Content-Type header value, lower-cased and unquoted;
// empty when there is none.
QByteArray contentTypeCharset(const QByteArray& contentType);

// Decodes a response body by the charset its Content-Type declares (UTF-8 when none).
// An unknown charset or bytes that are invalid in it give false.
bool decodeUpdateBody(const QByteArray& body, const QByteArray& contentType, QString& text);
