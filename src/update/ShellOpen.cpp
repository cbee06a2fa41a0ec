/*
 * Passes a web address to the desktop's browser; an empty URL from webAddressUrl means refusal.
 */
#include "update/ShellOpen.h"

#include <QDesktopServices>
#include <QUrl>

bool ShellOpen(const QString& target, const QString& parameters)
{
    Q_UNUSED(parameters);
    const QUrl url = webAddressUrl(target);
    if (url.isEmpty())
        return false;
    return QDesktopServices::openUrl(url);
}
