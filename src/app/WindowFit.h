#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

// Fitting the fixed-size main window to the screen it opens on. The window's size
// is in the desktop's scaled pixels already; on a small screen at 125 % or 144 dpi
// it is larger than the screen's free area, and a fixed-size window cannot be made
// smaller by the user. It is then drawn smaller as a whole.
namespace WindowFit {

struct Fit {
    double scale = 1.0;  // 1 when the window fits as it is
    QRect client;        // the client area, its frame inside `available`
};

// The smallest scale the window is drawn at: below it the texts cannot be read. A
// window that does not fit even then is placed at the top left of the free area.
inline constexpr double MinimumScale = 0.5;

// The largest scale of at most 1 at which `client` with its `frame` fits into
// `available`, and the client area centred there.
Fit fit(QSize client, QMargins frame, QRect available);

// What a window manager adds around a client area, as far as it can be known
// before the window is first shown.
QMargins expectedFrame(const QWidget& window);

// Draws every control below `root` (its places, sizes, fonts, icons, grid columns
// and rows, tab sizes) `scale` times as large. `root` itself is left to the caller.
void scaleControls(QWidget& root, double scale);

}  // namespace WindowFit
