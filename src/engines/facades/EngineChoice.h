#pragma once

#include <QString>

// The engine text (the window's hidden engine selector, a job's engine) chooses
// the page engine: exactly "pdfium" selects TPdf, any other text the document
// server. Read afresh wherever a document is opened.
inline bool selectsTPdf(const QString& engineText)
{
    return engineText == QLatin1String("pdfium");
}
