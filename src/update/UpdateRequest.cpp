/*
 * Prepares the request of one update check and turns the answer's bytes into text.
 * UpdateCheckOptions starts with the default address and carries the limits; buildUpdateRequest
 * puts the response timeout and the redirect limit on the request, while the other limits are not
 * set here. Once a body has arrived, decodeUpdateBody asks contentTypeCharset which decoder to
 * use. The functions keep no state between calls.
 */
#include "update/UpdateRequest.h"

#include "FolioweaveBuild.h"

#include <QList>
#include <QStringDecoder>

UpdateCheckOptions::UpdateCheckOptions()
    : endpoint(defaultUpdateEndpoint())
{}

QUrl defaultUpdateEndpoint()
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral(FOLIOWEAVE_WEB_HOST));
    url.setPath(QStringLiteral("/updates/folioweave.json"));
    return url;
}

QString updateUserAgent(const QString& runningVersion)
{
    return QStringLiteral("Folioweave/") + runningVersion;
}

QNetworkRequest buildUpdateRequest(const UpdateCheckOptions& options, const QString& userAgent)
{
    QNetworkRequest request(options.endpoint);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
    request.setTransferTimeout(options.responseTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(options.maxRedirects);
    // Nothing of the answer is kept: no cache, no cookies.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    return request;
}

QByteArray contentTypeCharset(const QByteArray& contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    // Part 0 is the media type, so parameters start at 1: text/plain; Charset="UTF-8" gives utf-8.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts.at(i).trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = parameter.mid(equals + 1).trimmed();
        // A lone quote both starts and ends the value, so the size check keeps it from being
        // stripped as a pair.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2).trimmed();
        return value.toLower();
    }
    return {};
}

bool decodeUpdateBody(const QByteArray& body, const QByteArray& contentType, QString& text)
{
    const QByteArray charset = contentTypeCharset(contentType);
    // Stateless makes a sequence cut off at the end of the body an error instead of keeping it for
    // a next call.
    QStringDecoder decoder = charset.isEmpty() ? QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless)
                                               : QStringDecoder(charset.constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        return false;
    // decode() returns a lazy result; storing it in a QString runs the conversion, which must
    // happen before hasError() is asked.
    QString decoded = decoder.decode(body);
    if (decoder.hasError())
        return false;
    text = std::move(decoded);
    return true;
}
