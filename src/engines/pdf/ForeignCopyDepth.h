#pragma once

// qpdf copies an object from another document (a page, viewer preferences) by
// visiting everything it refers to, one nested call per level: an object that
// refers to an object that refers to another, a hundred thousand times over, is a
// small valid file that exhausts the stack. ForeignCopyDepth walks the same
// objects in the same order without recursion and refuses a copy that would go
// deeper than maxDepth; legitimate documents stay below a few dozen levels.

#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <unordered_set>
#include <vector>

class ForeignCopyDepth {
public:
    // About 170 bytes of stack per level in qpdf: well within a thread's 8 MB.
    static constexpr int maxDepth = 10000;

    // Throws std::runtime_error when copying `object` (an indirect object of another
    // document) would nest deeper than maxDepth. Like qpdf, the walk stops at page
    // tree nodes and at pages other than `object`. Objects an earlier successful
    // check saw count as copied already, as qpdf copies each object of a source only
    // once into the same destination: keep one instance per source and destination.
    // `walked`, when given, receives the arrays, dictionaries and streams the copy
    // will copy anew, indirect ones, in the order walked.
    void check(QPDFObjectHandle object, std::vector<QPDFObjectHandle>* walked = nullptr);

private:
    std::unordered_set<unsigned long long> copied_;         // by object and generation
    std::unordered_set<unsigned long long> pageTreeNodes_;  // met, where the copy stops
};
