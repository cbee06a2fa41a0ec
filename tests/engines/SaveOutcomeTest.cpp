// What a save of either engine leaves on disk when the finishing fails or a source
// changes while the output is written: an output asked to be locked is written
// locked or not at all, and an output whose source changed is not written.

#include "EngineTestSupport.h"

#include "base/EngineError.h"
#include "engines/pdf/OutputProtection.h"
#include "engines/facades/PdfServer.h"
#include "engines/facades/TPdf.h"
#include "engines/pdf/PdfSourceFile.h"
#include "support/PdfFixtures.h"

#include <QFile>

#include <functional>
#include <optional>

#include <unistd.h>

namespace {

enum class Engine { Pdfium, Server };

// Builds an output of every page of `source` with one engine, runs `beforeSave`,
// then saves it to `target` with `finishing`. The error it ends with, if any.
std::optional<FolioweaveError> buildAndSave(Engine engine, const QString& source, const QString& target,
                                            const OutputFinishing& finishing, const std::function<void()>& beforeSave = {})
{
    try {
        if (engine == Engine::Pdfium) {
            TPdf from(QStringLiteral("Pdf")), out(QStringLiteral("PdfNew"));
            from.setFileName(source);
            from.setActive(true);
            out.CreateDocument();
            if (!out.ImportPages(from, QStringLiteral("1-%1").arg(from.PageCount()), 1))
                ADD_FAILURE() << out.LastImportFailure().toStdString();
            if (beforeSave)
                beforeSave();
            out.SaveAs(target, saNone, pvUnknown, &finishing);
        } else {
            auto reader = CoPdfReaderClass::Create();
            auto from = reader->Open(source, pdfImport);
            auto out = CoPdfDocument::Create();
            for (int i = 0; i < from->PageCount(); ++i)
                out->AddPage(from->Pages().Item(i));
            if (beforeSave)
                beforeSave();
            out->Save(target, &finishing);
        }
    } catch (const FolioweaveError& error) {
        return error;
    }
    return std::nullopt;
}

// Writes a few bytes in the middle of the file in place, as `dd conv=notrunc` does,
// here the bytes that were there (so that no read of it fails and only the check
// can tell): same size, same inode, only the times change. Waits for the clock to
// move on so that the write shows in the times.
void overwriteInPlace(const QString& path)
{
    const std::optional<FileIdentity> before = FileIdentity::of(path);
    ASSERT_TRUE(before.has_value());
    for (int attempt = 0; attempt < 1000 && FileIdentity::of(path) == before; ++attempt) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(file.size() / 2));
        const QByteArray same = file.read(16);
        ASSERT_TRUE(file.seek(file.size() / 2));
        ASSERT_EQ(file.write(same), 16);
        file.close();
        if (FileIdentity::of(path) == before)
            ::usleep(1000);
    }
    ASSERT_NE(FileIdentity::of(path), before);
}

class SaveOutcomeTest : public EngineTest, public ::testing::WithParamInterface<Engine> {
protected:
    ProtectionSettings missingPicture(const QString& password) const
    {
        ProtectionSettings settings;
        settings.stampText = QStringLiteral("Folioweave (host)");
        settings.outputPdfPassword = password;
        settings.watermarkPath = path("deleted-picture.png");
        settings.watermarkX = settings.watermarkY = QStringLiteral("10");
        return settings;
    }
};

// With a password set, an output whose finishing fails is not written: a new target
// stays absent, an existing one keeps its bytes; the finishing error is raised.
TEST_P(SaveOutcomeTest, FailedFinishingWithAPasswordWritesNothing)
{
    makePdf(path("a.pdf"), 2, QStringLiteral("A"));
    makePdf(path("old.pdf"), 1, QStringLiteral("OLD"));
    const QByteArray oldBytes = [&] {
        QFile file(path("old.pdf"));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    const OutputFinishing finishing(missingPicture(QStringLiteral("pw")));
    for (const QString& target : {path("new.pdf"), path("old.pdf")}) {
        const auto error = buildAndSave(GetParam(), path("a.pdf"), target, finishing);
        ASSERT_TRUE(error.has_value()) << target.toStdString();
        EXPECT_TRUE(error->message().contains(QStringLiteral("deleted-picture.png"))) << error->message().toStdString();
    }
    EXPECT_EQ(filesIn(), (QStringList{"a.pdf", "old.pdf"}));
    QFile old(path("old.pdf"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), oldBytes);
}

// Without a password the document is written as built (no stamp) and the error raised.
TEST_P(SaveOutcomeTest, FailedFinishingWithoutAPasswordWritesTheUnfinishedDocument)
{
    makePdf(path("a.pdf"), 2, QStringLiteral("A"));
    makePdf(path("old.pdf"), 1, QStringLiteral("OLD"));
    const OutputFinishing finishing(missingPicture(QString()));
    for (const QString& target : {path("new.pdf"), path("old.pdf")}) {
        EXPECT_TRUE(buildAndSave(GetParam(), path("a.pdf"), target, finishing).has_value());
        EXPECT_EQ(pageLabels(target), labelRange(QStringLiteral("A"), 1, 2)) << target.toStdString();
        EXPECT_NE(readPdf(target)->getTrailer().getKey("/Info").getKey("/Producer").getUTF8Value(), "Folioweave (host)");
    }
}

// A source overwritten in place after its pages were taken, before the output is
// written (its data is read from the file then): the save fails naming the file,
// and neither a new nor an existing target is written.
TEST_P(SaveOutcomeTest, SourceChangedBeforeTheWriteFailsAndWritesNothing)
{
    makePdf(path("old.pdf"), 1, QStringLiteral("OLD"));
    const OutputFinishing finishing{ProtectionSettings{}};
    for (const QString& target : {path("new.pdf"), path("old.pdf")}) {
        makePdf(path("a.pdf"), 3, QStringLiteral("A"));
        const auto error = buildAndSave(GetParam(), path("a.pdf"), target, finishing, [&] { overwriteInPlace(path("a.pdf")); });
        ASSERT_TRUE(error.has_value()) << target.toStdString();
        EXPECT_EQ(error->message(), QStringLiteral("\"%1\" changed while it was being read; nothing was written. "
                                                   "Run the job again once the file is no longer being changed.")
                                        .arg(QDir::toNativeSeparators(path("a.pdf"))));
        EXPECT_EQ(error->className(), GetParam() == Engine::Pdfium ? "EPdfError" : "EOleException");
    }
    EXPECT_EQ(filesIn(), (QStringList{"a.pdf", "old.pdf"}));
    EXPECT_EQ(pageLabels(path("old.pdf")), QStringList{QStringLiteral("OLD1")});
}

// The check does not stand in the way of a source left alone.
TEST_P(SaveOutcomeTest, UnchangedSourcesAreWritten)
{
    const OutputFinishing finishing{ProtectionSettings{}};
    makePdf(path("a.pdf"), 3, QStringLiteral("A"));
    EXPECT_FALSE(buildAndSave(GetParam(), path("a.pdf"), path("out.pdf"), finishing, [] {}).has_value());
    EXPECT_EQ(pageLabels(path("out.pdf")), labelRange(QStringLiteral("A"), 1, 3));
}

INSTANTIATE_TEST_SUITE_P(Engines, SaveOutcomeTest, ::testing::Values(Engine::Pdfium, Engine::Server),
                         [](const auto& testInfo) { return testInfo.param == Engine::Pdfium ? "pdfium" : "pdfsharp"; });

}  // namespace
