#pragma once

// Makes the numbers, names and booleans inside objects copied into a document
// one object per value. qpdf gives every array element and dictionary value an
// object of its own, about 130 bytes for a number; a font's /Widths array is a few
// hundred of them, so the copies of a merge of many small files were mostly
// numbers. A scalar cannot be changed in place, only replaced in its container, so
// containers may share one; the written document is the same, byte for byte.
// Short direct arrays of them (boxes, matrices, a font's widths) are shared whole
// too: a merge of 100 files of 20 pages held 2000 media boxes alike and 200 width
// arrays of two fonts (1.9 MB of its 16 MB). Such an array is replaced in its
// container, as qpdf's own shallow copies require, never changed in place.

#include <qpdf/QPDFObjectHandle.hh>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class SharedScalars {
public:
    // Walks `root` and the objects of the document it reaches that were not walked
    // before (never into /Parent: that leads to what was there already), putting the
    // shared object in place of each scalar of a direct array or dictionary.
    void share(QPDFObjectHandle root);
    // The shared object for `scalar`'s value (a number, name or boolean, or a short
    // array of them); `scalar` itself when it is the first of its value or not a
    // kind that is shared.
    QPDFObjectHandle shared(QPDFObjectHandle scalar);
    // The same for a direct scalar (or short array of them) of another document,
    // whose objects cannot go into this one: the shared object of its value, made
    // as a copy when it is the first; a copy of its own for a kind not shared (a
    // string). An uninitialised handle for any array not shared whole.
    QPDFObjectHandle sharedCopy(QPDFObjectHandle scalar);

    size_t values() const { return integers_.size() + reals_.size() + names_.size(); }  // numbers and names, for tests

private:
    void walk(QPDFObjectHandle object, int depth);
    QPDFObjectHandle sharedArray(QPDFObjectHandle array);  // one that is shared whole
    // The object kept for a number, name or boolean's value: the first one met, or
    // with `copyFirst` a copy of it; uninitialised for any other kind.
    QPDFObjectHandle sharedValue(QPDFObjectHandle scalar, bool copyFirst);

    std::unordered_map<long long, QPDFObjectHandle> integers_;
    std::unordered_map<std::string, QPDFObjectHandle> reals_;  // by their written form
    std::unordered_map<std::string, QPDFObjectHandle> names_;
    std::unordered_map<std::string, QPDFObjectHandle> arrays_;  // by their written form
    QPDFObjectHandle booleans_[2];
    std::unordered_set<unsigned long long> walked_;  // indirect objects, by object and generation
    std::vector<QPDFObjectHandle> pending_;          // indirect objects reached, still to walk
};
