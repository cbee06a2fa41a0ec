// A file that was listed (opened and counted) is not parsed again by the job that
// follows, and nothing else than that very file, unchanged and opened with the
// same password, ever gets the kept document.

#include "engines/PdfSource.h"
#include "engines/TPdf.h"
#include "support/PdfFixtures.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include <thread>

namespace {

class ReleasedDocuments : public ::testing::Test {
protected:
    void SetUp() override { PdfSourceFile::forgetReleased(); }
    void TearDown() override
    {
        PdfSourceFile::forgetReleased();
        PdfFileBudget::setInMemoryFileMax(-1);
    }
    QString pdf(const QString& name, int pages, const QString& prefix = QStringLiteral("P"))
    {
        FixtureSpec fixture;
        fixture.pages = pages;
        fixture.labelPrefix = prefix;
        return makePdf(dir.filePath(name), fixture);
    }
    // Opens, counts and releases path; returns the document's serial.
    long long listed(const QString& path, const QString& password = QString())
    {
        auto document = PdfSourceFile::open(path, password);
        EXPECT_GT(document->pageCount(), 0);
        const long long serial = document->serial();
        PdfSourceFile::release(std::move(document));
        return serial;
    }
    QTemporaryDir dir;
};

TEST_F(ReleasedDocuments, AListedFileIsHandedToTheNextOpenOnce)
{
    const QString file = pdf(QStringLiteral("a.pdf"), 3);
    const long long serial = listed(file);
    EXPECT_EQ(PdfSourceFile::releasedCount(), 1);
    auto document = PdfSourceFile::open(file, QString());
    EXPECT_EQ(document->serial(), serial);
    EXPECT_EQ(document->pageCount(), 3);
    EXPECT_EQ(PdfSourceFile::releasedCount(), 0);
    document.reset();
    EXPECT_NE(PdfSourceFile::open(file, QString())->serial(), serial) << "handed over only once";
}

TEST_F(ReleasedDocuments, ADocumentUsedForMoreThanCountingIsNotKept)
{
    const QString file = pdf(QStringLiteral("a.pdf"), 2);
    auto document = PdfSourceFile::open(file, QString());
    document->qpdf().getRoot();  // as a job would
    PdfSourceFile::release(std::move(document));
    EXPECT_EQ(PdfSourceFile::releasedCount(), 0);

    auto shared = PdfSourceFile::open(file, QString());
    const auto other = shared;  // still referenced elsewhere (a page of it, say)
    PdfSourceFile::release(std::move(shared));
    EXPECT_EQ(PdfSourceFile::releasedCount(), 0);

    // Opened for a split and given up before its first page: its catalog holds a
    // stand-in page tree, so it is no document for a merge.
    const int pagesPerReading = PdfSourceFile::pagesPerReading();
    PdfSourceFile::setPagesPerReading(1);
    auto onDemand = PdfSourceFile::open(pdf(QStringLiteral("b.pdf"), 3), QString(), PdfSourceFile::PageReading::OnDemand);
    PdfSourceFile::setPagesPerReading(pagesPerReading);
    ASSERT_TRUE(onDemand->readsPagesOnDemand());
    PdfSourceFile::release(std::move(onDemand));
    EXPECT_EQ(PdfSourceFile::releasedCount(), 0);
}

TEST_F(ReleasedDocuments, AFileChangedAfterListingIsReadAgain)
{
    const QString file = pdf(QStringLiteral("a.pdf"), 1, QStringLiteral("OLD"));
    const long long serial = listed(file);
    // Replaced by another file of the same name.
    const QString replacement = pdf(QStringLiteral("b.pdf"), 2, QStringLiteral("NEW"));
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QFile::copy(replacement, file));
    auto document = PdfSourceFile::open(file, QString());
    EXPECT_NE(document->serial(), serial);
    EXPECT_EQ(document->pageCount(), 2);
    document.reset();

    // Rewritten in place: the same inode and size, only the change time tells.
    const long long again = listed(file);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    QFile rewrite(file);
    ASSERT_TRUE(rewrite.open(QIODevice::ReadWrite));
    const QByteArray bytes = rewrite.readAll();
    rewrite.seek(0);
    rewrite.write(bytes);
    rewrite.close();
    EXPECT_NE(PdfSourceFile::open(file, QString())->serial(), again);
}

// Where the kernel keeps file times only to its clock tick (kernels before 6.13), a
// file rewritten right after it was listed, with as many bytes, usually keeps every
// time; newer kernels give it a new change time. Its bytes tell either way.
TEST_F(ReleasedDocuments, AFileRewrittenAtOnceWithAsManyBytesIsReadAgain)
{
    const auto bytesOf = [](const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    };
    const QByteArray oldBytes = bytesOf(pdf(QStringLiteral("old.pdf"), 1, QStringLiteral("OLD")));
    const QByteArray newBytes = bytesOf(pdf(QStringLiteral("new.pdf"), 1, QStringLiteral("NEW")));
    ASSERT_EQ(oldBytes.size(), newBytes.size()) << "the fixtures must be of one size";
    const QString file = dir.filePath(QStringLiteral("a.pdf"));
    const auto rewrite = [&](const QByteArray& bytes) {  // in place: the same inode and size
        QFile target(file);
        ASSERT_TRUE(target.open(QIODevice::ReadWrite));
        ASSERT_EQ(target.write(bytes), bytes.size());
    };
    rewrite(oldBytes);
    for (int attempt = 0; attempt < 20; ++attempt) {
        rewrite(oldBytes);
        listed(file);
        rewrite(newBytes);
        auto document = PdfSourceFile::open(file, QString());
        QPDFObjectHandle page = document->qpdf().getAllPages().at(0);
        const auto content = page.getKey("/Contents").getStreamData();
        const std::string text(reinterpret_cast<const char*>(content->getBuffer()), content->getSize());
        ASSERT_NE(text.find("NEW1"), std::string::npos) << "attempt " << attempt << ": " << text;
    }
}

TEST_F(ReleasedDocuments, APasswordOtherThanTheListedOneIsTriedAfresh)
{
    FixtureSpec fixture;
    fixture.pages = 2;
    fixture.encryption = FixtureEncryption::Aes256;
    fixture.userPassword = QStringLiteral("user");
    fixture.ownerPassword = QStringLiteral("owner");
    const QString file = makePdf(dir.filePath(QStringLiteral("locked.pdf")), fixture);

    listed(file, QStringLiteral("user"));
    try {
        PdfSourceFile::open(file, QString());
        FAIL() << "opened without its password";
    } catch (const PdfOpenError& error) {
        EXPECT_EQ(error.kind(), PdfOpenFailure::PasswordRequired);
    }
    listed(file, QStringLiteral("user"));
    EXPECT_THROW(PdfSourceFile::open(file, QStringLiteral("wrong")), PdfOpenError);
}

TEST_F(ReleasedDocuments, OnlySmallFilesHeldInMemoryAreKept)
{
    PdfFileBudget::setInMemoryFileMax(0);  // every file read from disk
    listed(pdf(QStringLiteral("a.pdf"), 2));
    EXPECT_EQ(PdfSourceFile::releasedCount(), 0) << "would hold a file handle";
}

TEST_F(ReleasedDocuments, TheDefaultEngineHandsItsListedFileToItsJob)
{
    const QString file = pdf(QStringLiteral("a.pdf"), 4);
    TPdf pdf(QStringLiteral("Pdf"));
    pdf.setFileName(file);
    pdf.setActive(true);
    EXPECT_EQ(pdf.PageCount(), 4);
    pdf.setActive(false);
    EXPECT_EQ(PdfSourceFile::releasedCount(), 1);

    TPdf output(QStringLiteral("PdfNew"));
    output.CreateDocument();
    pdf.setActive(true);
    EXPECT_EQ(PdfSourceFile::releasedCount(), 0);
    EXPECT_TRUE(output.ImportPages(pdf, QStringLiteral("1-4"), 1));
    pdf.setActive(false);
    EXPECT_EQ(PdfSourceFile::releasedCount(), 0) << "used by the job: let go";
    const QString out = dir.filePath(QStringLiteral("out.pdf"));
    output.SaveAs(out, saNone, pvUnknown, nullptr);
    EXPECT_EQ(pageLabels(out), (QStringList{QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("P3"), QStringLiteral("P4")}));
}

}  // namespace
