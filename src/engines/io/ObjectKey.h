#pragma once

#include <qpdf/QPDFObjGen.hh>

// An object's number and generation as one value, for hash maps and sets.
inline unsigned long long objectKey(QPDFObjGen og)
{
    return (static_cast<unsigned long long>(static_cast<unsigned int>(og.getObj())) << 32)
           | static_cast<unsigned int>(og.getGen());
}
