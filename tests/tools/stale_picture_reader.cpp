// A picture reader module left from another version of the program: it exports
// the same functions but answers with another interface version, and must be
// refused before its reader is used.

#include <QtGlobal>

extern "C" Q_DECL_EXPORT int folioweavePictureReaderInterfaceVersion()
{
    return 0x7fff;
}

extern "C" Q_DECL_EXPORT const void* folioweavePictureReader()
{
    qFatal("a stale picture reader was used");
    return nullptr;
}
