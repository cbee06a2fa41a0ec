// A keyring module left from another version of the program: it exports the same
// functions but answers with another interface version, and must be refused before
// its keyring access is used.

#include <QtGlobal>

extern "C" Q_DECL_EXPORT int folioweaveKeyringInterfaceVersion()
{
    return 0x7fff;
}

extern "C" Q_DECL_EXPORT const void* folioweaveKeyring()
{
    qFatal("a stale keyring module was used");
    return nullptr;
}
