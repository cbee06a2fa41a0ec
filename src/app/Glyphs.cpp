#include "app/Glyphs.h"

#include <QString>

// Resources of a static library are registered explicitly.
static void initGlyphResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(folioweave);
        return true;
    }();
    (void)done;
}

namespace {

QIcon picture(const char* name)
{
    initGlyphResources();
    // The @2x file beside each picture is picked up for high-density screens.
    return QIcon(QStringLiteral(":/images/%1.png").arg(QLatin1String(name)));
}

}  // namespace

namespace Glyphs {

QIcon add()
{
    return picture("add");
}
QIcon remove()
{
    return picture("remove");
}
QIcon moveUp()
{
    return picture("up");
}
QIcon moveDown()
{
    return picture("down");
}
QIcon lockClosed()
{
    return picture("lock_closed");
}
QIcon lockOpen()
{
    return picture("lock_open");
}
// A padlock with a warning mark: a password is stored but cannot be read back.
QIcon lockWarning()
{
    return picture("lock_warning");
}

QIcon windowIcon()
{
    initGlyphResources();
    QIcon icon;
    for (int size : {16, 32, 64, 128})
        icon.addFile(QStringLiteral(":/images/folioweave_%1.png").arg(size), QSize(size, size));
    return icon;
}

}  // namespace Glyphs
