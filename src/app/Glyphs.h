#pragma once

#include <QIcon>

// The pictures of the picture buttons and the window icon, drawn for this program
// and compiled into it (images/*.svg, rendered by images/render.sh).
namespace Glyphs {
QIcon add();
QIcon remove();
QIcon moveUp();
QIcon moveDown();
QIcon lockClosed();
QIcon lockOpen();
QIcon lockWarning();
QIcon windowIcon();
}  // namespace Glyphs
