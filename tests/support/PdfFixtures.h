#pragma once

// Test fixtures built with qpdf: pages that carry their own label as text, so an
// output can be read back page by page and compared with what was expected.

#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QPair>
#include <QVector>

enum class FixtureEncryption { None, Rc4_40, Rc4_128, Aes128, Aes256 };

struct FixtureSpec {
    int pages = 1;
    QString labelPrefix = QStringLiteral("P");  // page n carries "<prefix><n>"
    FixtureEncryption encryption = FixtureEncryption::None;
    QString userPassword;
    QString ownerPassword;
    QVector<QSizeF> pageSizes;  // points; cycled; default A4 portrait
    QVector<int> rotations;     // /Rotate per page; cycled; default 0
    bool withOutline = false;   // one outline item per page, "<prefix> page <n>"
    bool withViewerPreferences = false;
    QString formFieldName;           // non-empty: page 1 holds a text field of this name, its value the prefix
    QVector<QPair<int, int>> links;  // link annotations (on page, to page), pages from 1
    bool namedDestinations = false;  // links and outline items go through named destinations
    bool inheritAttributes = false;  // MediaBox, Resources and Rotate on the page tree, not on each page
};

// Files that are not sound PDF documents.
enum class FixtureDamage {
    BrokenXref,  // cross-reference offsets wrong: qpdf repairs it
    Truncated,   // cut after its first third: no trailer left
    NotPdf,      // a text file
    Empty,       // zero bytes
};
QString makeDamagedPdf(const QString& path, FixtureDamage damage, int pages = 3);

// Writes the fixture and returns path.
QString makePdf(const QString& path, const FixtureSpec& fixture);
QString makePdf(const QString& path, int pages, const QString& labelPrefix = QStringLiteral("P"));

// The label each page of the file shows, in page order (qpdf read-back).
QStringList pageLabels(const QString& path, const QString& password = QString());
// Page count through qpdf, -1 when qpdf cannot open it.
int qpdfPageCount(const QString& path, const QString& password = QString());
// What `qpdf --check` says of a file: its exit status (0 clean, 2 errors, 3
// warnings only) and everything it printed. A check that gives no verdict is a
// failure too, with a status of its own: qpdf could not be started, crashed, or
// did not finish within a minute (it is killed then).
constexpr int kQpdfCheckNotStarted = -1;
constexpr int kQpdfCheckCrashed = -2;
constexpr int kQpdfCheckUnfinished = -3;
struct QpdfCheckResult {
    int exitCode = kQpdfCheckNotStarted;
    QString output;
};
QpdfCheckResult runQpdfCheck(const QString& path, const QString& password = QString());
// The exit status alone.
int qpdfCheck(const QString& path, const QString& password = QString());

// Labels "<prefix><from>" .. "<prefix><to>".
QStringList labelRange(const QString& prefix, int from, int to);
