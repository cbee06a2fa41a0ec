#pragma once

#include <QString>
#include <QUrl>

// True for an address the program may hand to the web browser: a valid URL whose
// scheme is http or https (letter case ignored) and that names a host.
bool isWebAddress(const QString& text);

// The address as a URL when it is a web address (isWebAddress), an empty URL otherwise.
QUrl webAddressUrl(const QString& text);
