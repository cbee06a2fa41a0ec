#pragma once

// The drawing program's pages: opens each file once (the last few stay open) and
// draws a page as a thumbnail whose longer side is `side` pixels, with the sheet's
// edge drawn so a white page stands out.

#include "renderer/RenderProtocol.h"

#include <QImage>
#include <QString>

#include <memory>
#include <vector>

class QPdfDocument;

class PageDrawing {
public:
    PageDrawing();
    ~PageDrawing();

    // The picture of page `page` (from 1); a null image and `status` saying why when none.
    QImage draw(const QString& path, const QString& password, quint64 generation, int page, int side,
                RenderProtocol::Status& status);

private:
    struct OpenDocument;
    OpenDocument& open(const QString& path, const QString& password, quint64 generation);

    std::vector<std::unique_ptr<OpenDocument>> documents_;
};
