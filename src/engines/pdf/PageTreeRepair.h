#pragma once

// Page trees qpdf refuses, read the way viewers read them.

#include <qpdf/QPDFObjectHandle.hh>

class QPDF;

// Levels of a page tree that are read. qpdf reads a tree with one nested call per
// level, so a small file with a tree a hundred thousand levels deep would exhaust
// the stack; no writer makes trees more than a few levels deep.
constexpr int kMaxPageTreeDepth = 1024;

// True when some node of the tree lies more than `limit` levels below the root
// (walked without recursion; each node once).
bool pageTreeDeeperThan(QPDFObjectHandle root, int limit);

// Replaces the page tree by one flat node holding the pages found (a node that is
// its own ancestor, a node under two parents: each node once, in order, each page
// taking what it inherits); false when none is found.
bool repairPageTree(QPDF& qpdf);
