// Every file of the shared corpus of real-world PDFs through the TPdf engine:
// it opens (with its password when it has one) or fails with one of the engine's
// texts, and whatever opens can be copied page by page into a new document that
// qpdf reads back. No file may crash, abort or hang the engine.

#include "EngineTestSupport.h"

#include "base/EngineError.h"
#include "engines/facades/TPdf.h"
#include "support/Corpus.h"
#include "support/PdfFixtures.h"

#include <QFile>
#include <QTextStream>

namespace {

struct CorpusFile {
    QString name;
    int pages = -1;  // qpdf's count, -1 when unknown
    QString userPassword;
    QString ownerPassword;
    QString expected;  // opens, damaged_recoverable, needs_password, unopenable
};

std::vector<CorpusFile> readManifest()
{
    std::vector<CorpusFile> files;
    QFile manifest(corpusFolder() + QStringLiteral("/manifest.tsv"));
    if (!manifest.open(QIODevice::ReadOnly | QIODevice::Text))
        return files;
    QTextStream in(&manifest);
    const QStringList header = in.readLine().split(QLatin1Char('\t'));
    const auto column = [&](const char* name) { return header.indexOf(QString::fromLatin1(name)); };
    const int file = column("file"), pages = column("page_count"), user = column("user_password"),
              owner = column("owner_password"), expected = column("expected");
    for (int row = 0; !in.atEnd(); ++row) {
        const QStringList cells = in.readLine().split(QLatin1Char('\t'));
        if (cells.size() < header.size() || !inCorpusSample(row))
            continue;
        bool ok = false;
        const int count = cells[pages].toInt(&ok);
        files.push_back({cells[file], ok ? count : -1, cells[user], cells[owner], cells[expected]});
    }
    return files;
}

const QStringList kOpenTexts = {
    QStringLiteral("File not found or could not be opened"),   QStringLiteral("File not in PDF format or corrupted"),
    QStringLiteral("Password required or incorrect password"), QStringLiteral("Unsupported security scheme"),
    QStringLiteral("Page not found or content error"),         QStringLiteral("Unknown error")};

int qpdfPagesInTree(const QString& file, const QString& password)
{
    try {
        auto pdf = readPdf(file, password);
        if (!pdf->getRoot().getKey("/Pages").isDictionary())
            return -1;
        return static_cast<int>(pdf->getAllPages().size());
    } catch (const std::exception&) {
        return -1;
    }
}

}  // namespace

class CorpusTest : public EngineTest {};

TEST_F(CorpusTest, EveryFileOpensOrFailsWithAnEngineText)
{
    const auto files = readManifest();
    if (files.empty()) {
        if (corpusRequired())
            FAIL() << "no corpus at " << corpusFolder().toStdString();
        GTEST_SKIP() << "no corpus at " << corpusFolder().toStdString();
    }
    int opened = 0;
    for (const CorpusFile& file : files) {
        SCOPED_TRACE(file.name.toStdString());
        const QString source = corpusFolder() + QLatin1Char('/') + file.name;
        TPdf pdf(QStringLiteral("Pdf"));
        TPdf out(QStringLiteral("PdfNew"));
        pdf.setFileName(source);
        if (file.expected == QStringLiteral("needs_password")) {
            try {
                pdf.setActive(true);
                ADD_FAILURE() << "opened without its password";
                pdf.setActive(false);
            } catch (const EPdfError& error) {
                EXPECT_EQ(error.message(), kOpenTexts[2]);
            }
            pdf.setPassword(file.userPassword.isEmpty() ? file.ownerPassword : file.userPassword);
        }
        // What qpdf itself can read, the engine must open, with the same pages; a
        // catalog without a page tree is refused as a page error.
        const int qpdfPages = qpdfPagesInTree(source, pdf.Password());
        try {
            pdf.setActive(true);
        } catch (const EPdfError& error) {
            EXPECT_TRUE(kOpenTexts.contains(error.message())) << error.message().toStdString();
            EXPECT_LT(qpdfPages, 0) << "qpdf reads it, the engine says " << error.message().toStdString();
            EXPECT_NE(file.expected, QStringLiteral("opens"));
            if (file.expected == QStringLiteral("needs_password")) {
                EXPECT_TRUE(file.userPassword.isEmpty() && file.ownerPassword.isEmpty());
            }
            continue;
        }
        ++opened;
        const int pages = pdf.PageCount();
        if (qpdfPages >= 0) {
            EXPECT_EQ(pages, qpdfPages);
        }
        out.CreateDocument();
        int copied = 0;
        for (int p = 1; p <= pages && p <= 400; ++p)
            copied += out.ImportPages(pdf, QString::number(p), out.PageCount() + 1) ? 1 : 0;
        out.AddSourceOutline(pdf, file.name);
        const QString target = path(QStringLiteral("out.pdf"));
        try {
            out.SaveAs(target);
            EXPECT_EQ(qpdfPageCount(target), copied);
        } catch (const FolioweaveError& error) {
            // A file whose stream data cannot be read at all may fail to save, with a message.
            EXPECT_FALSE(error.message().isEmpty());
            EXPECT_FALSE(QFile::exists(target));
        }
        QFile::remove(target);
    }
    // Most of the corpus opens: over 250 of its 400 files, or that share of a sample.
    EXPECT_GT(opened, 250 / corpusSampleStride());
}
