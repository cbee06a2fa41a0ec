#pragma once

// Valid but hostile files, made with qpdf at run time: page trees with loops, very
// many pages, objects nested very deeply, gigabyte streams, pictures that claim
// to be huge or end early. Pages carry their label as text, as in PdfFixtures.h,
// so that outputs can be read back with pageLabels().

#include <QByteArray>
#include <QString>

#include <string>

// Pages whose label is "<prefix><n>" and which each carry `bytesPerPage` bytes of
// incompressible picture data, for outputs of a predictable, large size.
QString makeBulkyPdf(const QString& path, int pages, int bytesPerPage, const QString& prefix = QStringLiteral("B"));

// Three pages P1..P3 in a page tree that loops back on itself.
enum class TreeLoop {
    KidPointsBackToTheRoot,    // /Pages [P1 node], node [P2 P3 /Pages]
    NodeIsItsOwnKid,           // /Pages [P1 node], node [P2 node P3]
    TwoNodesPointAtEachOther,  // /Pages [a], a [P1 b], b [P2 a P3]
};
QString makeLoopedPageTree(const QString& path, TreeLoop loop);

// `pages` pages; the first and last three carry their labels "P<n>", the others
// share one content stream. The page objects are packed into object streams.
QString makeManyPagesPdf(const QString& path, int pages);

// A page tree `depth` levels deep with the page P1 at its bottom.
QString makeDeepPageTree(const QString& path, int depth);

// One page P1 with something nested `depth` levels deep.
enum class Nesting {
    ArraysInPageResources,              // [[[...]]] directly in the page's /Resources
    ArraysInAnnotation,                 // [[[...]]] in an annotation object of its own
    ReferenceChainInResources,          // /Resources -> [1 0 R] -> [2 0 R] -> ... (indirect)
    ReferenceChainInAnnotation,         // the same from an annotation
    ReferenceChainInViewerPreferences,  // the same from the catalog's /ViewerPreferences
};
QString makeNestedPdf(const QString& path, Nesting nesting, int depth);

// `pages` pages P1..Pn whose catalog or form refers to the page tree, or makes an
// entry a node of it, where qpdf finds nothing wrong: entries that hold no pages.
enum class PageTreeEntry {
    ViewerPreferencesAreTheTreeRoot,  // /ViewerPreferences 2 0 R, the root of the page tree
    ViewerPreferencesAreAPage,        // /ViewerPreferences P1
    ViewerPreferencesReferToPages,    // << /HideToolbar true /Tree <root> /Pages [P1 Pn] >>
    FormResourcesAreTheTreeRoot,      // /AcroForm << /Fields [field] /DR <root> >>
    FieldParentIsTheTreeRoot,         // a text field on P1 whose /Parent is the root
    AnnotationIsTheTreeRoot,          // P1's /Annots [field <root>]
};
QString makePageTreeEntryPdf(const QString& path, PageTreeEntry entry, int pages);

// One page U1 that shows an image XObject whose stream holds bytes that are no
// compressed data under `filter` (e.g. "/FlateDecode", "[/FlateDecode]").
QString makeUndecodableImagePdf(const QString& path, const std::string& filter);
// The bytes stored in that image stream.
QByteArray undecodableImageBytes();

// One page G1 whose content stream is the label followed by `decodedBytes` blanks,
// Flate-compressed (a few MB on disk).
QString makeHugeFlateStreamPdf(const QString& path, qint64 decodedBytes);
// One page R1 whose content stream is the label followed by `bytes` NUL bytes (white
// space in a content stream), stored uncompressed; the file is sparse where it can be.
QString makeHugeRawStreamPdf(const QString& path, qint64 bytes);

// PNG files, written chunk by chunk with valid checksums.
QByteArray pngClaimingSize(int width, int height);  // an 8 x 8 picture whose header claims width x height
QByteArray pngWithShortImageData();                 // 64 x 64 header, image data for 20 rows only
QByteArray pngCutInsideImageData();                 // a whole 64 x 64 picture cut in the middle of its data
QString writeBytes(const QString& path, const QByteArray& bytes);
