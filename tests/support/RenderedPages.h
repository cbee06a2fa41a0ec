#pragma once

// Pages drawn by the readers people use (poppler's pdftoppm, mupdf's mutool draw),
// in grey at a low resolution, to compare an output page with the page it came from.

#include <QByteArray>
#include <QString>

enum class PageReader { Poppler, Mupdf };

struct GreyPicture {
    int width = 0;
    int height = 0;
    QByteArray pixels;  // one byte a pixel, row after row
    bool isNull() const { return width <= 0 || height <= 0; }
};

// Page `page` (from 1) of `pdf`, drawn by `reader`; a null picture when it fails.
GreyPicture drawPage(const QString& pdf, int page, PageReader reader, int dpi = 24, const QString& password = {});

// The same for a page the reader reports errors in (damaged content) and still
// draws: a null picture only when it draws nothing.
GreyPicture drawDamagedPage(const QString& pdf, int page, PageReader reader, int dpi = 24);

// The share of pixels whose grey differs by more than `tolerance` (0 to 255); 1 when
// the sizes differ or either picture is null.
double differingShare(const GreyPicture& a, const GreyPicture& b, int tolerance = 32);

// Draws page `outputPage` of `output` and page `sourcePage` of `source` with both
// readers; empty when each reader draws them alike (at most `allowedShare` of the
// pixels differing), else what differs, for the test's message.
QString pageDrawnAsItsSource(const QString& output, int outputPage, const QString& source, int sourcePage,
                             double allowedShare = 0.005, const QString& sourcePassword = {});

// Whether both readers are installed (pdftoppm, mutool).
bool pageReadersInstalled();
