/*
 * Builds PDF files for tests with the qpdf library, reads them back, and damages them on purpose.
 * The makePdf that takes a FixtureSpec does the building: pages first, then whatever refers to
 * them, then encryption and writing. The other makePdf and makeDamagedPdf go through it. Each page
 * shows its label as plain text, which pageLabels finds again and labelRange lists for comparison.
 * Files are checked either inside the process or by running the qpdf program.
 */
#include "support/PdfFixtures.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace {

// The origin is fixed at 0 0, and width and height are rounded to two decimals.
QPDFObjectHandle rect(double w, double h)
{
    auto box = QPDFObjectHandle::newArray();
    box.appendItem(QPDFObjectHandle::newInteger(0));
    box.appendItem(QPDFObjectHandle::newInteger(0));
    box.appendItem(QPDFObjectHandle::newReal(w, 2));
    box.appendItem(QPDFObjectHandle::newReal(h, 2));
    return box;
}

// [page /Fit], or the name "page<n>" of such a destination.
QPDFObjectHandle destinationTo(const std::vector<QPDFObjectHandle>& pages, int page, bool named)
{
    // The name is made without looking at the page list, so "page9" is returned even when there
    // are only three pages.
    if (named)
        return QPDFObjectHandle::newString("page" + std::to_string(page));
    auto dest = QPDFObjectHandle::newArray();
    // Pages count from 1. A target outside the list gives a destination with null in place of the
    // page, which lets a fixture hold a broken link.
    if (page >= 1 && page <= static_cast<int>(pages.size()))
        dest.appendItem(pages[static_cast<size_t>(page - 1)]);
    else
        dest.appendItem(QPDFObjectHandle::newNull());
    dest.appendItem(QPDFObjectHandle::newName("/Fit"));
    return dest;
}

void appendAnnotation(QPDFObjectHandle page, QPDFObjectHandle annot)
{
    auto annots = page.getKey("/Annots");
    if (!annots.isArray()) {
        annots = QPDFObjectHandle::newArray();
        // The handle and the page now share one array, so the item appended below reaches the page
        // without a second replaceKey.
        page.replaceKey("/Annots", annots);
    }
    annots.appendItem(annot);
}

}  // namespace

// Returns the path it was given, so a call can stand directly where a file name is needed. A
// fixture with 0 pages is valid: the parts that need a page are skipped when made is empty.
QString makePdf(const QString& path, const FixtureSpec& fixture)
{
    QPDF pdf;
    pdf.emptyPDF();
    // An indirect object, so that all pages and the form refer to one font instead of each holding
    // a copy.
    auto font = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    QPDFPageDocumentHelper pages(pdf);
    std::vector<QPDFObjectHandle> made;
    for (int n = 1; n <= fixture.pages; ++n) {
        // Sizes repeat in turn: with two sizes, page 3 gets the first again. Without any, pages
        // are A4 in points.
        QSizeF size = fixture.pageSizes.isEmpty() ? QSizeF(595, 842) : fixture.pageSizes[(n - 1) % fixture.pageSizes.size()];
        const QString label = fixture.labelPrefix + QString::number(n);
        // The baseline lies 100 points below the top edge, at 742 on an A4 page. The label goes
        // into the string unescaped, so a prefix must not contain parentheses or backslashes, and
        // only Latin-1 characters survive.
        const QByteArray content =
            QStringLiteral("BT /F1 24 Tf 72 %1 Td (%2) Tj ET\n").arg(size.height() - 100).arg(label).toLatin1();
        auto resources = QPDFObjectHandle::newDictionary();
        auto fonts = QPDFObjectHandle::newDictionary();
        fonts.replaceKey("/F1", font);
        resources.replaceKey("/Font", fonts);
        auto page = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/MediaBox", rect(size.width(), size.height()));
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content.toStdString()));
        if (!fixture.rotations.isEmpty()) {
            // Rotations repeat in turn like the sizes. A 0 writes no key at all, which the
            // inheritance step below relies on.
            const int rotation = fixture.rotations[(n - 1) % fixture.rotations.size()];
            if (rotation != 0)
                page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(rotation));
        }
        auto indirect = pdf.makeIndirectObject(page);
        pages.addPage(QPDFPageObjectHelper(indirect), false);
        // Page n is made[n - 1]; the links, destinations and outline below all count on this
        // order.
        made.push_back(indirect);
    }
    auto root = pdf.getRoot();
    if (fixture.namedDestinations && !made.empty()) {
        auto names = QPDFObjectHandle::newArray();
        for (size_t i = 0; i < made.size(); ++i) {
            names.appendItem(QPDFObjectHandle::newString("page" + std::to_string(i + 1)));
            // Always the explicit form: with a name here, "page1" would lead only to itself.
            names.appendItem(destinationTo(made, static_cast<int>(i) + 1, false));
        }
        auto tree = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        tree.replaceKey("/Names", names);
        auto nameDictionary = QPDFObjectHandle::newDictionary();
        nameDictionary.replaceKey("/Dests", tree);
        root.replaceKey("/Names", nameDictionary);
    }
    for (const auto& link : fixture.links) {
        // The first number is the page that carries the link, the second its target. A link from a
        // page that does not exist is dropped, while one to such a page is kept as a broken
        // destination.
        if (link.first < 1 || link.first > static_cast<int>(made.size()))
            continue;
        auto annot = pdf.makeIndirectObject(
            QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Link /Rect [72 72 200 100] /Border [0 0 0] >>"));
        annot.replaceKey("/Dest", destinationTo(made, link.second, fixture.namedDestinations));
        appendAnnotation(made[static_cast<size_t>(link.first - 1)], annot);
    }
    if (!fixture.formFieldName.isEmpty() && !made.empty()) {
        // Field and widget are one object, so it is entered twice: in the page's annotations to be
        // visible, and in the form's fields to be found as a field.
        auto field = pdf.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Annot /Subtype /Widget /FT /Tx /Rect [72 120 300 150] /F 4 /DA (/Helv 12 Tf 0 g) >>"));
        field.replaceKey("/T", QPDFObjectHandle::newUnicodeString(fixture.formFieldName.toStdString()));
        field.replaceKey("/V", QPDFObjectHandle::newUnicodeString(fixture.labelPrefix.toStdString()));
        field.replaceKey("/P", made[0]);
        appendAnnotation(made[0], field);
        auto form = QPDFObjectHandle::parse("<< /DA (/Helv 0 Tf 0 g) >>");
        auto fields = QPDFObjectHandle::newArray();
        fields.appendItem(field);
        form.replaceKey("/Fields", fields);
        auto fonts = QPDFObjectHandle::newDictionary();
        // The name Helv must match the one in the DA strings, which look up their font in these
        // resources.
        fonts.replaceKey("/Helv", font);
        auto resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/Font", fonts);
        form.replaceKey("/DR", resources);
        root.replaceKey("/AcroForm", form);
    }
    // Moves the first page's values up to the page tree and removes them from every page, so all
    // pages then take the size and resources of page 1, whatever pageSizes said.
    if (fixture.inheritAttributes && !made.empty()) {
        auto tree = root.getKey("/Pages");
        for (const char* key : {"/MediaBox", "/Resources", "/Rotate"}) {
            auto value = made[0].getKey(key);
            // A key that page 1 lacks stays where it is. With rotations 0 and 90, page 1 has no
            // Rotate, so page 2 keeps its own.
            if (value.isNull())
                continue;
            tree.replaceKey(key, value);
            for (auto& page : made)
                page.removeKey(key);
        }
    }
    if (fixture.withOutline && !made.empty()) {
        auto outlines = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines >>"));
        QPDFObjectHandle previous;
        QPDFObjectHandle first;
        for (size_t i = 0; i < made.size(); ++i) {
            auto item = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(
                                          QStringLiteral("%1 page %2").arg(fixture.labelPrefix).arg(i + 1).toStdString()));
            item.replaceKey("/Parent", outlines);
            item.replaceKey("/Dest", destinationTo(made, static_cast<int>(i) + 1, fixture.namedDestinations));
            // The items form a list linked both ways. The handle is still empty on the first pass,
            // which marks the item that becomes First.
            if (previous.isInitialized()) {
                previous.replaceKey("/Next", item);
                item.replaceKey("/Prev", previous);
            } else {
                first = item;
            }
            previous = item;
        }
        // After the loop, previous holds the last item. The check for an empty made ensures that
        // both handles are set.
        outlines.replaceKey("/First", first);
        outlines.replaceKey("/Last", previous);
        outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(made.size())));
        root.replaceKey("/Outlines", outlines);
    }
    if (fixture.withViewerPreferences)
        root.replaceKey("/ViewerPreferences", QPDFObjectHandle::parse("<< /HideToolbar true /DisplayDocTitle true >>"));

    const QByteArray fileName = QFile::encodeName(path);  // QPDFWriter keeps the pointer
    QPDFWriter writer(pdf, fileName.constData());
    // A fixed file ID keeps plain fixtures from differing between runs; each encrypted case below
    // switches it off again.
    writer.setStaticID(true);
    const std::string user = fixture.userPassword.toStdString();
    const std::string owner = fixture.ownerPassword.toStdString();
    switch (fixture.encryption) {
    case FixtureEncryption::None: break;
    case FixtureEncryption::Rc4_40:
        // With this encryption the file ID goes into the key, so the kind of ID is settled before
        // the passwords are set.
        writer.setStaticID(false);
        writer.setR2EncryptionParametersInsecure(user.c_str(), owner.c_str(), true, true, true, true);
        break;
    case FixtureEncryption::Rc4_128:
        writer.setStaticID(false);
        writer.setR3EncryptionParametersInsecure(user.c_str(), owner.c_str(), true, true, true, true, true, true, qpdf_r3p_full);
        break;
    case FixtureEncryption::Aes128:
        writer.setStaticID(false);
        writer.setR4EncryptionParametersInsecure(user.c_str(), owner.c_str(), true, true, true, true, true, true, qpdf_r3p_full,
                                                 true, true);
        break;
    case FixtureEncryption::Aes256:
        writer.setStaticID(false);
        writer.setR6EncryptionParameters(user.c_str(), owner.c_str(), true, true, true, true, true, true, qpdf_r3p_full, true);
        break;
    }
    writer.write();
    return path;
}

// Everything apart from page count and label prefix keeps the defaults of FixtureSpec.
QString makePdf(const QString& path, int pages, const QString& labelPrefix)
{
    FixtureSpec fixture;
    fixture.pages = pages;
    fixture.labelPrefix = labelPrefix;
    return makePdf(path, fixture);
}

// Gives one entry per page, in page order, with an empty string where no text is found, so an
// index always matches its page. A file that qpdf cannot open ends in an exception, unlike in
// qpdfPageCount.
QStringList pageLabels(const QString& path, const QString& password)
{
    QStringList labels;
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    const std::string pw = password.toStdString();
    pdf.processFile(QFile::encodeName(path).constData(), password.isEmpty() ? nullptr : pw.c_str());
    // Matches the form makePdf writes: "(t3) Tj" yields "t3". Only the first such string on a page
    // counts, and text written in another form gives an empty label.
    static const QRegularExpression shown(QStringLiteral("\\(([^()]*)\\)\\s*Tj"));
    for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        Pl_Buffer buffer("contents");
        page.pipeContents(&buffer);
        auto data = buffer.getBufferSharedPointer();
        const QString text =
            QString::fromLatin1(reinterpret_cast<const char*>(data->getBuffer()), static_cast<qsizetype>(data->getSize()));
        auto match = shown.match(text);
        labels << (match.hasMatch() ? match.captured(1) : QString());
    }
    return labels;
}

// Any failure to open or read, a wrong password included, becomes -1, which stays distinct from
// the 0 of a file without pages.
int qpdfPageCount(const QString& path, const QString& password)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        const std::string pw = password.toStdString();
        pdf.processFile(QFile::encodeName(path).constData(), password.isEmpty() ? nullptr : pw.c_str());
        return static_cast<int>(QPDFPageDocumentHelper(pdf).getAllPages().size());
    } catch (const std::exception&) {
        return -1;
    }
}

// Runs the qpdf program, which must be on the search path. Its own exit codes are passed through,
// and special values mark a run that did not start, finish or end normally.
QpdfCheckResult runQpdfCheck(const QString& path, const QString& password)
{
    QStringList args{QStringLiteral("--check")};
    if (!password.isEmpty())
        args << QStringLiteral("--password=") + password;
    args << path;
    QProcess qpdf;
    // Errors and normal output share one channel, so result.output holds both.
    qpdf.setProcessChannelMode(QProcess::MergedChannels);
    qpdf.start(QStringLiteral("qpdf"), args);
    QpdfCheckResult result;
    if (!qpdf.waitForStarted(60000))
        return result;  // kQpdfCheckNotStarted
    if (!qpdf.waitForFinished(60000)) {
        // Still running: its exit code would read 0, so it must not count as a pass.
        qpdf.kill();
        // Waits for the killed process to end, but at most five seconds, so that the output it
        // left can be collected.
        qpdf.waitForFinished(5000);
        result.exitCode = kQpdfCheckUnfinished;
    } else {
        // After a crash exitCode() carries no usable value, so the exit status is asked first.
        result.exitCode = qpdf.exitStatus() == QProcess::NormalExit ? qpdf.exitCode() : kQpdfCheckCrashed;
    }
    result.output = QString::fromLocal8Bit(qpdf.readAll());
    return result;
}

int qpdfCheck(const QString& path, const QString& password)
{
    return runQpdfCheck(path, password).exitCode;
}

// Both ends are included: "t", 2, 4 gives t2, t3, t4. A start above the end gives an empty list.
QStringList labelRange(const QString& prefix, int from, int to)
{
    QStringList labels;
    for (int n = from; n <= to; ++n)
        labels << prefix + QString::number(n);
    return labels;
}

// The first two kinds of damage start from a sound file written to the same path, which is then
// overwritten. The page count matters only for them. A kind handled by neither branch leaves an
// empty file.
QString makeDamagedPdf(const QString& path, FixtureDamage damage, int pages)
{
    QByteArray bytes;
    if (damage == FixtureDamage::BrokenXref || damage == FixtureDamage::Truncated) {
        makePdf(path, pages);
        QFile in(path);
        in.open(QIODevice::ReadOnly);
        bytes = in.readAll();
        in.close();
        if (damage == FixtureDamage::BrokenXref) {
            // Every object offset of the table off by a few bytes, and startxref
            // pointing past the end.
            static const QRegularExpression entry(QStringLiteral("(\\d{10}) 00000 n"));
            // Latin-1 maps each byte to one character and back, so binary stream data passes
            // through unchanged.
            QString text = QString::fromLatin1(bytes);
            QString shifted;
            qsizetype last = 0;
            // Copies the text between two matches as it is and replaces only the entries. Entries
            // of free objects end in f and are not matched.
            for (auto it = entry.globalMatch(text); it.hasNext();) {
                auto match = it.next();
                shifted += text.mid(last, match.capturedStart() - last);
                // Adds 3 to the offset and keeps ten digits: 0000000015 becomes 0000000018. The
                // length does not change, so nothing else in the file moves.
                shifted += QStringLiteral("%1 00000 n").arg(match.captured(1).toLongLong() + 3, 10, 10, QLatin1Char('0'));
                last = match.capturedEnd();
            }
            shifted += text.mid(last);
            // Everything from the last startxref on is replaced, and the new offset lies far
            // beyond the end of a small fixture.
            const qsizetype start = shifted.lastIndexOf(QStringLiteral("startxref"));
            shifted = shifted.left(start) + QStringLiteral("startxref\n999999\n%%EOF\n");
            bytes = shifted.toLatin1();
        } else {
            // Keeps the first third, 300 of 900 bytes, so the table and trailer at the end are
            // lost.
            bytes.truncate(bytes.size() / 3);
        }
    } else if (damage == FixtureDamage::NotPdf) {
        bytes = "This is a plain text file, not a PDF document.\n";
    }
    QFile out(path);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    out.write(bytes);
    return path;
}
