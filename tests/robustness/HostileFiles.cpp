/*
 * Builds PDF and PNG inputs that are large, looped, deeply nested or broken, and writes them to a
 * path or returns their bytes. Most PDFs are assembled in memory with qpdf: labelled pages are
 * made first, then linked into a page tree, then saved through one shared writer function. Where
 * qpdf would decode, buffer or refuse the content, the file is put together as text with its own
 * cross-reference table, or the difficult part is appended to a file qpdf has already written.
 * Content is deterministic, with seeded noise and a fixed document ID, so repeated runs give the
 * same input.
 */
#include "HostileFiles.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

// The label goes into the PDF string unescaped, so it must hold no backslash or unbalanced
// parenthesis. The font name /F1 has to match the key that fontResources sets.
std::string labelContent(const QString& label)
{
    return QStringLiteral("BT /F1 24 Tf 72 742 Td (%1) Tj ET\n").arg(label).toStdString();
}

// Returns a fresh direct dictionary on each call, so a caller can add entries such as /XObject for
// one page without changing another. The font itself may be an indirect object that the pages
// share.
QPDFObjectHandle fontResources(QPDFObjectHandle font)
{
    auto fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/F1", font);
    auto resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", fonts);
    return resources;
}

// The page gets no /Parent here; setPages or the caller must set it once the page's node is known.
// It is made indirect because /Kids, /Parent and /P have to refer to it.
QPDFObjectHandle newPage(QPDF& pdf, QPDFObjectHandle resources, QPDFObjectHandle contents)
{
    auto page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 595 842] >>");
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", contents);
    return pdf.makeIndirectObject(page);
}

// Replaces the page tree of pdf by one node holding `pages`.
void setPages(QPDF& pdf, const std::vector<QPDFObjectHandle>& pages)
{
    // The root node that emptyPDF made is kept and only its entries change, so the catalog's
    // reference to it stays valid.
    auto tree = pdf.getRoot().getKey("/Pages");
    for (auto page : pages)
        page.replaceKey("/Parent", tree);
    tree.replaceKey("/Kids", QPDFObjectHandle::newArray(pages));
    tree.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(pages.size())));
}

// Without objectStreams a document begun with emptyPDF is saved with a plain cross-reference
// table. appendUpdate relies on that, since it chains a table of the same kind to it.
void write(QPDF& pdf, const QString& path, bool objectStreams = false)
{
    const QByteArray name = QFile::encodeName(path);  // the writer keeps the pointer
    QPDFWriter writer(pdf, name.constData());
    // A fixed /ID instead of one drawn from time and file name keeps the output reproducible.
    writer.setStaticID(true);
    writer.setDecodeLevel(qpdf_dl_none);  // compressed data goes in as it was made
    if (objectStreams)
        writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
}

// Uses the compression level that Pl_Flate holds for the whole process, so a change to that level
// elsewhere also changes this result.
std::shared_ptr<Buffer> deflated(const QByteArray& data)
{
    Pl_Buffer sink("deflated");
    Pl_Flate flate("deflate", &sink, Pl_Flate::a_deflate);
    flate.write(reinterpret_cast<const unsigned char*>(data.constData()), static_cast<size_t>(data.size()));
    // Deflate holds back data until it is finished, and the sink gives out its buffer only after
    // the finish has passed through to it.
    flate.finish();
    return sink.getBufferSharedPointer();
}

// The same seed gives the same bytes. The array starts uninitialized, which is fine because the
// loop sets every position.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(random.bounded(256));
    return bytes;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The objects that make the base of a file that an incremental update extends.
struct BaseFile {
    QByteArray bytes;
    // Where the base's cross-reference table begins; it becomes /Prev in the update's trailer.
    long long startXref = 0;
    long long size = 0;  // the trailer's /Size: the next free object number
    QString root;        // "n g R"
};

// The file must end in startxref, a number and %%EOF, as a file fresh from write() does.
BaseFile readBase(const QString& path)
{
    BaseFile base;
    base.bytes = fileBytes(path);
    // Latin-1 turns each byte into one character, so the pattern can run over binary stream data
    // as well.
    const QString text = QString::fromLatin1(base.bytes);
    static const QRegularExpression startXref(QStringLiteral("startxref\\s+(\\d+)\\s+%%EOF\\s*$"));
    base.startXref = startXref.match(text).captured(1).toLongLong();
    // processMemoryFile reads from the caller's memory without copying it, so base.bytes must stay
    // unchanged while this object is in use.
    QPDF pdf;
    pdf.processMemoryFile("base", base.bytes.constData(), static_cast<size_t>(base.bytes.size()));
    base.size = pdf.getTrailer().getKey("/Size").getIntValue();
    // Unparsing an indirect handle gives its reference, not the catalog's contents, so the text
    // fits straight into a new trailer.
    base.root = QString::fromStdString(pdf.getTrailer().getKey("/Root").unparse());
    return base;
}

// Appends an update that replaces or adds the objects (number -> body) to the file.
void appendUpdate(const QString& path, const BaseFile& base, const std::vector<std::pair<long long, QByteArray>>& objects)
{
    // Offsets in the table count from the start of the file, so the base's length is added to the
    // position within the update. With a base of 1000 bytes the first object is at 1000. The base
    // must therefore describe the file exactly as it is on disk.
    QByteArray update;
    std::vector<std::pair<long long, long long>> offsets;
    long long size = base.size;
    for (const auto& [number, body] : objects) {
        offsets.emplace_back(number, base.bytes.size() + update.size());
        update += QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
        // Replacing an object leaves /Size as it was, adding one raises it: with a base size of 8,
        // object 3 keeps 8 and a new object 8 makes it 9.
        size = std::max(size, number + 1);
    }
    const long long xref = base.bytes.size() + update.size();
    update += "xref\n0 1\n0000000000 65535 f \n";
    // Each object gets a subsection of its own, so the numbers may come in any order and with
    // gaps. An entry must be exactly 20 bytes: ten digits of offset, then the ten characters of "
    // 00000 n " and its newline.
    for (const auto& [number, offset] : offsets)
        update += QByteArray::number(number) + " 1\n" + QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    // Objects the update does not list are found through /Prev in the base's table.
    update += "trailer\n<< /Size " + QByteArray::number(size) + " /Root " + base.root.toLatin1() + " /Prev "
              + QByteArray::number(base.startXref) + " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    QFile file(path);
    file.open(QIODevice::Append);
    file.write(update);
}

// Gives the nesting as text, for example [[[]]] for depth 3. It is never parsed here, so the depth
// costs no recursion.
QByteArray nestedArrays(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// A chain of `depth` arrays, each holding a reference to the next; returns the first.
QPDFObjectHandle referenceChain(QPDF& pdf, int depth)
{
    // Built from the far end: the first array made is empty and is the last link. The loop starts
    // at 1 because that array already counts, so depth 3 makes three objects.
    QPDFObjectHandle link = pdf.makeIndirectObject(QPDFObjectHandle::newArray());
    for (int i = 1; i < depth; ++i)
        link = pdf.makeIndirectObject(QPDFObjectHandle::newArray({link}));
    return link;
}

// The CRC-32 that PNG prescribes for its chunks, worked out bit by bit without a table.
quint32 crc32(const QByteArray& data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : data) {
        // The cast to unsigned matters where char is signed: a byte such as 0x89 would otherwise
        // be sign-extended and flip the upper 24 bits too.
        crc ^= static_cast<uchar>(byte);
        // Subtracting the low bit from 0 gives a mask of all ones or all zeros, so the polynomial
        // is applied only when the bit shifted out was 1.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// Most significant byte first, as PNG stores its numbers: 258 becomes 00 00 01 02.
QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
    return bytes;
}

QByteArray pngChunk(const char* type, const QByteArray& data)
{
    // The checksum covers the type and the data, while the length counts the data alone.
    const QByteArray typed = QByteArray(type) + data;
    return bigEndian(static_cast<quint32>(data.size())) + typed + bigEndian(crc32(typed));
}

// Signature and IHDR of an 8-bit RGB picture.
QByteArray pngHeader(int width, int height)
{
    // The explicit length 5 is needed because the literal contains NUL bytes, at which a plain C
    // string would end.
    const QByteArray ihdr =
        bigEndian(static_cast<quint32>(width)) + bigEndian(static_cast<quint32>(height)) + QByteArray("\x08\x02\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr);
}

// `rows` rows of `width` RGB pixels, each row after its filter byte 0, compressed.
QByteArray pngImageData(int width, int rows)
{
    // A row takes 1 + 3 * width bytes, so 8 rows of 8 pixels make 8 * 25 = 200 bytes before
    // compression.
    QByteArray raw;
    const QByteArray noise = randomBytes(qsizetype(width) * 3 * rows, 7);
    for (int y = 0; y < rows; ++y)
        raw += '\0' + noise.mid(qsizetype(y) * width * 3, width * 3);
    auto buffer = deflated(raw);
    // Copies the data, since the shared buffer is released when the function returns.
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), static_cast<qsizetype>(buffer->getSize()));
}

}  // namespace

// A page weighs a little more than bytesPerPage, because its picture cannot be compressed. With
// 60000 bytes, one page stays under a limit of 100000 and two do not.
QString makeBulkyPdf(const QString& path, int pages, int bytesPerPage, const QString& prefix)
{
    QPDF pdf;
    pdf.emptyPDF();
    auto font = pdf.makeIndirectObject(QPDFObjectHandle::parse(kFont));
    std::vector<QPDFObjectHandle> made;
    for (int n = 1; n <= pages; ++n) {
        // Noise compresses to about its own size, whatever the writer does with it.
        auto image = QPDFObjectHandle::newStream(&pdf);
        // The page number is the seed, so no two pictures are alike and none can be merged as a
        // duplicate. The data is handed over already compressed, together with the filter that
        // says so.
        image.replaceStreamData(deflated(randomBytes(bytesPerPage, static_cast<quint32>(n))),
                                QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
        auto dict = image.getDict();
        dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        // One row of 8-bit grey samples: the width alone equals the number of bytes, so the
        // picture data is exactly as long as the dictionary claims.
        dict.replaceKey("/Width", QPDFObjectHandle::newInteger(bytesPerPage));
        dict.replaceKey("/Height", QPDFObjectHandle::newInteger(1));
        dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceGray"));
        dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        auto resources = fontResources(font);
        auto xobjects = QPDFObjectHandle::newDictionary();
        xobjects.replaceKey("/Im0", image);
        resources.replaceKey("/XObject", xobjects);
        // The picture is drawn, so that no step may drop it as unused.
        const std::string content = "q 400 0 0 20 72 72 cm /Im0 Do Q\n" + labelContent(prefix + QString::number(n));
        made.push_back(newPage(pdf, resources, QPDFObjectHandle::newStream(&pdf, content)));
    }
    setPages(pdf, made);
    write(pdf, path);
    return path;
}

// A walk that skips a node it has already entered finds P1, P2 and P3 once each and in that order,
// whichever loop is chosen.
QString makeLoopedPageTree(const QString& path, TreeLoop loop)
{
    QPDF pdf;
    pdf.emptyPDF();
    auto font = pdf.makeIndirectObject(QPDFObjectHandle::parse(kFont));
    std::vector<QPDFObjectHandle> pages;
    for (int n = 1; n <= 3; ++n)
        pages.push_back(
            newPage(pdf, fontResources(font), QPDFObjectHandle::newStream(&pdf, labelContent(QStringLiteral("P%1").arg(n)))));
    auto root = pdf.getRoot().getKey("/Pages");
    auto node = [&](QPDFObjectHandle parent) {
        auto made = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Pages /Count 2 >>"));
        made.replaceKey("/Parent", parent);
        return made;
    };
    // Sets /Parent on pages only. A node keeps the parent it was made with, so listing the root or
    // an ancestor as a kid closes the loop through /Kids and leaves the /Parent chain free of
    // loops.
    auto kids = [](QPDFObjectHandle parent, std::vector<QPDFObjectHandle> items) {
        for (auto& item : items)
            if (item.getKey("/Type").isNameAndEquals("/Page"))
                item.replaceKey("/Parent", parent);
        parent.replaceKey("/Kids", QPDFObjectHandle::newArray(items));
    };
    switch (loop) {
    case TreeLoop::KidPointsBackToTheRoot: {
        auto inner = node(root);
        kids(root, {pages[0], inner});
        kids(inner, {pages[1], pages[2], root});
        break;
    }
    case TreeLoop::NodeIsItsOwnKid: {
        auto inner = node(root);
        kids(root, {pages[0], inner});
        // The loop lies between two pages, so a reader that stops at the repeated node, instead of
        // stepping over it, misses P3.
        kids(inner, {pages[1], inner, pages[2]});
        break;
    }
    case TreeLoop::TwoNodesPointAtEachOther: {
        auto a = node(root);
        auto b = node(a);
        kids(root, {a});
        kids(a, {pages[0], b});
        // The way back to the first node comes before the last page, so P3 is reached only after
        // the repetition has been handled.
        kids(b, {pages[1], a, pages[2]});
        break;
    }
    }
    // The root states the number of distinct pages, although following /Kids blindly would never
    // end.
    root.replaceKey("/Count", QPDFObjectHandle::newInteger(3));
    write(pdf, path);
    return path;
}

QString makeManyPagesPdf(const QString& path, int pages)
{
    QPDF pdf;
    pdf.emptyPDF();
    auto font = pdf.makeIndirectObject(QPDFObjectHandle::parse(kFont));
    // One indirect resource dictionary and one content stream serve many pages, so a further page
    // adds little more than its own small dictionary.
    auto resources = pdf.makeIndirectObject(fontResources(font));
    auto shared = QPDFObjectHandle::newStream(&pdf, labelContent(QStringLiteral("shared")));
    std::vector<QPDFObjectHandle> made;
    made.reserve(static_cast<size_t>(pages));
    for (int n = 1; n <= pages; ++n) {
        // The first and last three pages carry their number, so order and completeness can be
        // checked at both ends. Of 10 pages these are 1 to 3 and 8 to 10; with 6 or fewer, every
        // page is labelled.
        const bool labelled = n <= 3 || n > pages - 3;
        made.push_back(newPage(
            pdf, resources, labelled ? QPDFObjectHandle::newStream(&pdf, labelContent(QStringLiteral("P%1").arg(n))) : shared));
    }
    setPages(pdf, made);
    write(pdf, path, true);  // page objects packed into object streams, as current writers do
    return path;
}

// depth counts the /Pages nodes including the root: 1 puts the page right under the root, 3 puts
// two more nodes between them.
QString makeDeepPageTree(const QString& path, int depth)
{
    QPDF pdf;
    pdf.emptyPDF();
    auto font = pdf.makeIndirectObject(QPDFObjectHandle::parse(kFont));
    QPDFObjectHandle parent = pdf.getRoot().getKey("/Pages");
    parent.replaceKey("/Count", QPDFObjectHandle::newInteger(1));
    for (int level = 1; level < depth; ++level) {
        auto node = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Pages /Count 1 >>"));
        node.replaceKey("/Parent", parent);
        parent.replaceKey("/Kids", QPDFObjectHandle::newArray({node}));
        parent = node;
    }
    auto page = newPage(pdf, fontResources(font), QPDFObjectHandle::newStream(&pdf, labelContent(QStringLiteral("P1"))));
    // setPages would make the tree flat, so the links of the page and its node are set by hand.
    page.replaceKey("/Parent", parent);
    parent.replaceKey("/Kids", QPDFObjectHandle::newArray({page}));
    write(pdf, path);  // qpdf writes the objects it finds, without reading the tree as pages
    return path;
}

// Makes a reference from the catalog, the form or an annotation lead back into the page tree, so
// that code copying such an entry by following references meets the whole tree. At least one page
// is needed, since made[0] is used in every case.
QString makePageTreeEntryPdf(const QString& path, PageTreeEntry entry, int pages)
{
    QPDF pdf;
    pdf.emptyPDF();
    auto font = pdf.makeIndirectObject(QPDFObjectHandle::parse(kFont));
    std::vector<QPDFObjectHandle> made;
    for (int n = 1; n <= pages; ++n)
        made.push_back(
            newPage(pdf, fontResources(font), QPDFObjectHandle::newStream(&pdf, labelContent(QStringLiteral("P%1").arg(n)))));
    setPages(pdf, made);
    QPDFObjectHandle root = pdf.getRoot();
    QPDFObjectHandle tree = root.getKey("/Pages");
    // Form field and widget annotation in one dictionary, so the same object can stand in /Fields
    // and in a page's /Annots.
    auto field = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (value) /Rect [72 120 300 150] /F 4 >>"));
    field.replaceKey("/P", made[0]);
    auto form = QPDFObjectHandle::parse("<< /DA (/Helv 0 Tf 0 g) >>");
    form.replaceKey("/Fields", QPDFObjectHandle::newArray({field}));
    // In the viewer preference cases the form is left off, nothing then refers to the field, and
    // the writer does not put it in the file.
    bool withForm = true;
    switch (entry) {
    case PageTreeEntry::ViewerPreferencesAreTheTreeRoot:
        root.replaceKey("/ViewerPreferences", tree);
        withForm = false;
        break;
    case PageTreeEntry::ViewerPreferencesAreAPage:
        root.replaceKey("/ViewerPreferences", made[0]);
        withForm = false;
        break;
    case PageTreeEntry::ViewerPreferencesReferToPages: {
        auto preferences = QPDFObjectHandle::parse("<< /HideToolbar true >>");
        preferences.replaceKey("/Tree", tree);
        // First and last page, which are the same object when there is just one.
        preferences.replaceKey("/Pages", QPDFObjectHandle::newArray({made.front(), made.back()}));
        root.replaceKey("/ViewerPreferences", preferences);
        withForm = false;
        break;
    }
    case PageTreeEntry::FormResourcesAreTheTreeRoot:
        form.replaceKey("/DR", tree);
        made[0].replaceKey("/Annots", QPDFObjectHandle::newArray({field}));
        break;
    case PageTreeEntry::FieldParentIsTheTreeRoot:
        // Climbing from the field through /Parent, as for inherited field values, arrives at the
        // page tree's root instead of ending at the field.
        field.replaceKey("/Parent", tree);
        made[0].replaceKey("/Annots", QPDFObjectHandle::newArray({field}));
        break;
    case PageTreeEntry::AnnotationIsTheTreeRoot: made[0].replaceKey("/Annots", QPDFObjectHandle::newArray({field, tree})); break;
    }
    if (withForm)
        root.replaceKey("/AcroForm", form);
    write(pdf, path);
    return path;
}

QByteArray undecodableImageBytes()
{
    // QByteArrayLiteral takes the length of the whole literal, so the NUL near the end is kept as
    // data.
    return QByteArrayLiteral("\x01\x02 these bytes are no compressed data \xff\xfe\x00\x7f");
}

// Written by hand: qpdf would try to decode the bytes it is given to write them.
QString makeUndecodableImagePdf(const QString& path, const std::string& filter)
{
    const QByteArray image = undecodableImageBytes();
    const QByteArray content =
        QByteArray::fromStdString(labelContent(QStringLiteral("U1"))) + "q 100 0 0 100 72 600 cm /Im1 Do Q\n";
    // The position in this array decides the object number, the first being 1, and the references
    // in the text depend on it. The filter is inserted as it stands, so it must bring its own
    // slash or brackets.
    const QByteArray objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R"
        " /Resources << /Font << /F1 5 0 R >> /XObject << /Im1 6 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        kFont,
        "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter "
            + QByteArray::fromStdString(filter) + " /Length " + QByteArray::number(image.size()) + " >>\nstream\n" + image
            + "\nendstream",
    };
    QByteArray out = "%PDF-1.7\n";
    std::vector<qsizetype> offsets;
    for (const QByteArray& object : objects) {
        // The offset is stored before the object is written, which also makes the size of the list
        // the number of that object.
        offsets.push_back(out.size());
        out += QByteArray::number(qsizetype(offsets.size())) + " 0 obj\n" + object + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    // The count includes the free entry 0, so six objects give "0 7".
    out += "xref\n0 " + QByteArray::number(qsizetype(offsets.size() + 1)) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(qsizetype(offsets.size() + 1)) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return writeBytes(path, out);
}

QString makeNestedPdf(const QString& path, Nesting nesting, int depth)
{
    QPDF pdf;
    pdf.emptyPDF();
    auto font = pdf.makeIndirectObject(QPDFObjectHandle::parse(kFont));
    auto page = newPage(pdf, fontResources(font), QPDFObjectHandle::newStream(&pdf, labelContent(QStringLiteral("P1"))));
    setPages(pdf, {page});
    switch (nesting) {
    case Nesting::ReferenceChainInResources: {
        auto properties = QPDFObjectHandle::newDictionary();
        properties.replaceKey("/Deep", referenceChain(pdf, depth));
        // getKey returns a handle to the page's own dictionary, so this changes the page and not a
        // copy.
        page.getKey("/Resources").replaceKey("/Properties", properties);
        break;
    }
    case Nesting::ReferenceChainInAnnotation: {
        auto annot = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Text /Rect [72 72 90 90] >>"));
        annot.replaceKey("/Deep", referenceChain(pdf, depth));
        page.replaceKey("/Annots", QPDFObjectHandle::newArray({annot}));
        break;
    }
    case Nesting::ReferenceChainInViewerPreferences: {
        auto preferences = QPDFObjectHandle::parse("<< /HideToolbar true >>");
        preferences.replaceKey("/Deep", referenceChain(pdf, depth));
        pdf.getRoot().replaceKey("/ViewerPreferences", preferences);
        break;
    }
    case Nesting::ArraysInPageResources:
    case Nesting::ArraysInAnnotation: break;  // added below: qpdf itself cannot hold, let alone write, such an object
    }
    write(pdf, path);
    if (nesting != Nesting::ArraysInPageResources && nesting != Nesting::ArraysInAnnotation)
        return path;

    // The direct nesting goes in by an incremental update that replaces the page.
    const BaseFile base = readBase(path);
    // The file is opened again because the writer numbers objects anew; the update must name the
    // page by its number in the file. base is declared first and so outlives this reader of its
    // bytes.
    QPDF written;
    written.processMemoryFile("base", base.bytes.constData(), static_cast<size_t>(base.bytes.size()));
    QPDFObjectHandle writtenPage = written.getAllPages().at(0);
    std::vector<std::pair<long long, QByteArray>> objects;
    if (nesting == Nesting::ArraysInPageResources) {
        // The resources are a direct dictionary, so this name shows up in the page's own text,
        // where the nested arrays can replace it.
        writtenPage.getKey("/Resources").replaceKey("/Properties", QPDFObjectHandle::parse("<< /Deep /FwNestedHere >>"));
    } else {
        // /Size is the first unused number, so the added annotation takes it without colliding
        // with an existing object.
        const long long annot = base.size;
        objects.emplace_back(annot, "<< /Type /Annot /Subtype /Text /Rect [72 72 90 90] /Deep " + nestedArrays(depth) + " >>");
        writtenPage.replaceKey("/Annots", QPDFObjectHandle::newName("/FwAnnotsHere"));
    }
    // Placeholders in the page's text take the parts qpdf cannot hold.
    QByteArray body = QByteArray::fromStdString(writtenPage.unparseResolved());
    // Only one of the two names is present, depending on the nesting asked for; the other
    // replacement finds nothing and changes nothing.
    body.replace("/FwNestedHere", nestedArrays(depth));
    body.replace("/FwAnnotsHere", "[" + QByteArray::number(base.size) + " 0 R]");
    objects.emplace_back(writtenPage.getObjectID(), body);
    appendUpdate(path, base, objects);
    return path;
}

QString makeHugeFlateStreamPdf(const QString& path, qint64 decodedBytes)
{
    QPDF pdf;
    pdf.emptyPDF();
    auto font = pdf.makeIndirectObject(QPDFObjectHandle::parse(kFont));
    // The fastest compression: blanks compress about 200 : 1 even so, and making a
    // gigabyte of them takes about a second.
    Pl_Flate::setCompressionLevel(1);
    Pl_Buffer sink("content");
    {
        Pl_Flate flate("content", &sink, Pl_Flate::a_deflate, 1 << 20);
        const std::string label = labelContent(QStringLiteral("G1"));
        // The visible label comes first. The blanks after it are mere white space between
        // operators, so the page still shows only G1.
        flate.write(reinterpret_cast<const unsigned char*>(label.data()), label.size());
        // One block of 1 MiB is written again and again, so the decoded content is never in memory
        // as a whole. For 1500000 bytes the loop writes 1048576 and then the remaining 451424.
        const std::vector<unsigned char> blanks(1 << 20, ' ');
        for (qint64 left = decodedBytes; left > 0; left -= qint64(blanks.size()))
            flate.write(blanks.data(), static_cast<size_t>(std::min<qint64>(left, qint64(blanks.size()))));
        flate.finish();
    }
    // The level is static and would otherwise stay in force for later streams made in the same
    // process.
    Pl_Flate::setCompressionLevel(-1);  // zlib's default again
    auto contents = QPDFObjectHandle::newStream(&pdf);
    contents.replaceStreamData(sink.getBufferSharedPointer(), QPDFObjectHandle::newName("/FlateDecode"),
                               QPDFObjectHandle::newNull());
    setPages(pdf, {newPage(pdf, fontResources(font), contents)});
    write(pdf, path);
    return path;
}

QString makeHugeRawStreamPdf(const QString& path, qint64 bytes)
{
    // Written by hand: qpdf's writer holds each stream in memory while it writes it.
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    std::vector<qint64> offsets;
    // Numbers follow the order of the calls. Object 4 is written outside this helper and adds its
    // own offset, so that the font after it becomes object 5, as the page expects.
    auto object = [&](const QByteArray& body) {
        offsets.push_back(file.pos());
        file.write(QByteArray::number(qlonglong(offsets.size())) + " 0 obj\n" + body + "\nendobj\n");
    };
    file.write("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n");
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> "
           "/Contents 4 0 R >>");
    const QByteArray label = QByteArray::fromStdString(labelContent(QStringLiteral("R1")));
    offsets.push_back(file.pos());
    // The length covers the label and the hole after it, but not the line break before endstream.
    file.write("4 0 obj\n<< /Length " + QByteArray::number(label.size() + bytes) + " >>\nstream\n" + label);
    // The buffered text has to reach the file before its size is changed, so that the hole starts
    // right after the label.
    file.flush();
    file.resize(file.pos() + bytes);  // a hole: NUL bytes that take no disk space
    // Resizing does not move the write position; without this step the end of the stream would be
    // written over the start of the hole.
    file.seek(file.size());
    file.write("\nendstream\nendobj\n");
    object(kFont);
    const qint64 xref = file.pos();
    file.write("xref\n0 " + QByteArray::number(qlonglong(offsets.size() + 1)) + "\n0000000000 65535 f \n");
    for (qint64 offset : offsets)
        file.write(QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n");
    file.write("trailer\n<< /Size " + QByteArray::number(qlonglong(offsets.size() + 1)) + " /Root 1 0 R >>\nstartxref\n"
               + QByteArray::number(xref) + "\n%%EOF\n");
    return path;
}

// Signature, chunk lengths and checksums are valid, but the data holds just 8 rows of 8 pixels.
// The file stays tiny however large a picture the header announces.
QByteArray pngClaimingSize(int width, int height)
{
    return pngHeader(width, height) + pngChunk("IDAT", pngImageData(8, 8)) + pngChunk("IEND", {});
}

QByteArray pngWithShortImageData()
{
    // The compressed data ends properly but is too short: 20 rows of 193 bytes are 3860, where 64
    // rows need 12352.
    return pngHeader(64, 64) + pngChunk("IDAT", pngImageData(64, 20)) + pngChunk("IEND", {});
}

QByteArray pngCutInsideImageData()
{
    const QByteArray data = pngImageData(64, 64);
    const QByteArray whole = pngHeader(64, 64) + pngChunk("IDAT", data) + pngChunk("IEND", {});
    // Keeps the 33 bytes of signature and header, the 8 bytes of length and type, and half of the
    // compressed data. The chunk's checksum and the end chunk are gone.
    return whole.left(pngHeader(64, 64).size() + 8 + data.size() / 2);
}

// Replaces whatever the file held. Returning the path lets a caller create the file and use its
// name in one expression.
QString writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    return path;
}
