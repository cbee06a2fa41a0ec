#pragma once

// The watermark picture and its placement on PDF pages.
//
// A picture is read and encoded once (WatermarkImage), embedded as one image
// object per document, and drawn on each page at a position measured in points
// from the top-left corner of the page as a viewer shows it: its crop box and its
// rotation are taken into account, and the picture appears upright at its own
// size. Drawing is planned first (WatermarkPlan::addPage only reads the page) and
// committed afterwards, so that a failure while planning leaves the document as
// it was.

#include <QSizeF>
#include <QString>

#include "engines/pdf/WatermarkPageContent.h"

#include <qpdf/QPDFObjectHandle.hh>

#include <map>
#include <memory>
#include <vector>

class QPDF;

// An affine map of the unit square onto itself: u' = a*u + c*v + e, v' = b*u + d*v + f.
struct UnitSquareMap {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

class WatermarkImage {
public:
    // Pictures above this many pixels are refused (memory and time bound).
    static constexpr qint64 maxPixels = 100'000'000;

    // Reads and encodes the picture. EOleException, naming the file, when it is
    // missing, unreadable, damaged, no picture, or too large.
    static WatermarkImage fromFile(const QString& path);

    int pixelWidth() const;
    int pixelHeight() const;
    // Its own size as shown: the pixels at the resolution the file stores (96 dpi
    // when it stores none), in points, turned as its orientation says.
    QSizeF sizeInPoints() const;
    // How the stored pixels are turned and mirrored to be shown upright (the
    // orientation recorded by cameras in a photo's Exif data): a map of the image's
    // unit square onto the shown picture's. The pixels themselves stay as stored,
    // so a JPEG's data can be embedded unchanged.
    UnitSquareMap orientation() const;
    // True when the file's JPEG data is embedded as it is (/DCTDecode).
    bool embedsJpegData() const;
    // True when the file's PNG data is embedded as it is (/FlateDecode with the
    // PNG predictors), never decoded: see PngImageData.h.
    bool embedsPngData() const;
    // True when a PNG's colour and alpha were read from its rows here, without
    // decoding the picture: see PngAlphaSplit.h.
    bool splitsPngAlpha() const;
    // True when the picture has transparency, kept as a soft mask.
    bool hasSoftMask() const;

    // Creates the image object (with its /SMask) in doc and returns it. Only adds
    // objects; the encoded data is shared, not copied.
    QPDFObjectHandle embedIn(QPDF& doc) const;

private:
    struct Data;
    // A sound PNG read without the decoder; null when it is left to the decoder.
    static std::shared_ptr<const Data> pngReadHere(const QString& path, const QByteArray& bytes);
    std::shared_ptr<const Data> d;
};

// Where a page is, as a viewer shows it.
struct PageView {
    double left = 0, bottom = 0, right = 612, top = 792;  // the visible box (crop box within media box)
    int rotation = 0;                                     // clockwise, 0, 90, 180 or 270
    double userUnit = 1;                                  // points per unit of user space

    // Reads the page's effective boxes, /Rotate and /UserUnit (inherited values too).
    static PageView of(QPDFObjectHandle page);

    // The operands of "cm" that map the unit square of an image onto the area of
    // `size` points whose top-left corner is (x, y) points from the top-left corner
    // of the page as shown, upright on screen; `orientation` first turns the image
    // as its file asks.
    QByteArray placementMatrix(double x, double y, QSizeF size, const UnitSquareMap& orientation = {}) const;
};

// The streams that pages drawn alike share in one document: one "q" opening, one
// drawing per placement. Kept across plans when pages are drawn one at a time.
struct WatermarkStreams {
    QPDFObjectHandle opening;
    std::map<QByteArray, QPDFObjectHandle> drawings;
    std::map<std::string, QPDFObjectHandle> pageForms;  // pages' own content as forms, by what they draw
};

// The drawing of one picture on pages, planned without touching the document.
class WatermarkPlan {
public:
    WatermarkPlan(QSizeF imageSize, double x, double y, const UnitSquareMap& orientation = {});

    // Reads the page and prepares its change; may throw for a damaged page.
    void addPage(QPDFObjectHandle page);
    // Applies the prepared changes: each page's existing content is wrapped in
    // q ... Q, followed by the drawing of `image` under a resource name the page
    // does not use yet. Existing content streams are kept as they are. A page whose
    // content does not end cleanly (WatermarkPageContent.h) is drawn as a form
    // instead, "q /<form> Do Q", so that the picture is drawn whatever it holds.
    // `shared` holds the streams of earlier plans for the same document and picture.
    void commit(QPDF& doc, QPDFObjectHandle image, WatermarkStreams* shared = nullptr);

private:
    struct PagePlan {
        QPDFObjectHandle page;
        QPDFObjectHandle resources;              // the page's new /Resources (direct, detached until commit)
        QPDFObjectHandle xobjects;               // its new /XObject dictionary
        std::string name;                        // unused name for the picture
        std::vector<QPDFObjectHandle> contents;  // existing content streams, in order
        QByteArray drawing;                      // "\nQ\nq <matrix> cm /<name> Do Q\n"
        // For a page drawn as a form: its name, the page's own resources and media box.
        std::string formName;
        QPDFObjectHandle ownResources;
        QPDFObjectHandle mediaBox;
    };
    QSizeF size_;
    UnitSquareMap orientation_;
    double x_;
    double y_;
    std::vector<PagePlan> pages_;
    std::map<std::vector<QPDFObjGen>, PageContentEnd> contentEnds_;  // content streams read, by their objects
};
