#include "update/ShellOpen.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

QUrl webUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return {};
    return url;
}

} // namespace

bool isWebAddress(const QString& text)
{
    return !webUrl(text).isEmpty();
}

bool ShellOpen(const QString& target, const QString& parameters)
{
    Q_UNUSED(parameters);
    const QUrl url = webUrl(target);
    if (url.isEmpty())
        return false;
    return QDesktopServices::openUrl(url);
}
