#pragma once

#include <qpdf/QPDFObjectHandle.hh>

// The entry `key` of `dictionary`, or null when it is no dictionary. qpdf answers
// a key asked of a null with null too, but counts a warning on the document: a
// source's warnings are kept for telling whether qpdf had to repair what it read
// (see ForeignObjectCopy), so lookups of optional entries must not add any.
inline QPDFObjectHandle dictionaryEntry(QPDFObjectHandle dictionary, const char* key)
{
    return dictionary.isDictionary() ? dictionary.getKey(key) : QPDFObjectHandle::newNull();
}
