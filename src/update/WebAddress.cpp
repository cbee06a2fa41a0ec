/*
 * Parses an address strictly and returns an empty URL for whatever fails a check, which
 * isWebAddress then reads as no.
 */
#include "update/WebAddress.h"

QUrl webAddressUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return {};
    return url;
}

bool isWebAddress(const QString& text)
{
    return !webAddressUrl(text).isEmpty();
}
