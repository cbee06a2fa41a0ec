// settingsButton and the Protect Documents dialog attached to the real window.

#include "FormTestSupport.h"

#include "app/SettingsFormOfWindow.h"
#include "app/UnitSettings.h"

#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

namespace {

// Follows a password and a watermark from the dialog's fields through the main window into a
// merged PDF. SetUp creates the window first and then the dialog on top of it, since the dialog is
// built for an existing window. Confirming the dialog fills the window's protection fields and
// switches the padlock, and the next merge takes its protection from there. The output is then
// opened again to see that the password and the picture arrived.
class SettingsButtonTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        createForm();
        settingsForm = createSettingsForm(*form);
    }

    // Not owned by the fixture: the main window is the parent widget and deletes the dialog with
    // itself.
    TsettingsForm* settingsForm = nullptr;
};

TEST_F(SettingsButtonTest, TheDialogIsASeparateHiddenWindowOwnedByTheMainWindow)
{
    ASSERT_NE(settingsForm, nullptr);
    EXPECT_EQ(settingsForm->objectName(), QStringLiteral("settingsForm"));
    EXPECT_TRUE(settingsForm->isWindow()) << "language files never reach its controls";
    EXPECT_TRUE(settingsForm->isHidden());
    EXPECT_EQ(settingsForm->parentWidget(), form.get());
    EXPECT_EQ(form->settingsDialog(), settingsForm);
}

TEST_F(SettingsButtonTest, TheButtonAndBothHiddenPicturesOpenTheDialog)
{
    int shown = 0;
    // The callback stands in for showing the dialog, so the three clicks can be counted without a
    // window opening.
    form->setSettingsDialog(settingsForm, [&] { ++shown; });
    form->settingsButton->click();
    form->glyphLocked->click();
    form->glyphUnlocked->click();
    EXPECT_EQ(shown, 3);
}

// The image XObjects each page of `file` draws, opened with `password`.
QList<int> imagesPerPage(const QString& file, const QString& password)
{
    QPDF pdf;
    const std::string pw = password.toStdString();
    const QByteArray name = QFile::encodeName(file);
    // processFile throws when the password does not open the file, which GoogleTest reports as a
    // failure of the calling test.
    pdf.processFile(name.constData(), pw.c_str());
    QList<int> counts;
    for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        int images = 0;
        for (auto& [key, object] : page.getPageImages())
            images += object.getDict().getKey("/Subtype").isNameAndEquals("/Image") ? 1 : 0;
        counts << images;
    }
    return counts;
}

TEST_F(SettingsButtonTest, ConfirmedPasswordInTheDialogLocksTheButtonAndProtectsTheNextOutput)
{
    QImage mark(40, 20, QImage::Format_ARGB32);
    mark.fill(qRgba(0, 0, 255, 160));
    const QString picture = path("mark.png");
    ASSERT_TRUE(mark.save(picture));
    // Answers the picture choice made by cmd_select_watermarkClick below, so no file dialog has to
    // be operated.
    settingsForm->setPictureChooser([&](TsettingsForm&) { return picture; });

    settingsForm->FormShow();
    settingsForm->passwordEdit1->setText(QStringLiteral("open-sesame"));
    settingsForm->passwordEdit2->setText(QStringLiteral("open-sesame"));
    settingsForm->cmd_select_watermarkClick();
    settingsForm->editWatermarkX->setText(QStringLiteral("30"));
    settingsForm->editWatermarkY->setText(QStringLiteral("60"));
    settingsForm->Command2Click();
    EXPECT_EQ(form->_watermarkPath, picture);
    EXPECT_EQ(form->_outputPdfPassword, QStringLiteral("open-sesame"));
    EXPECT_TRUE(form->settingsButtonLocked());
    EXPECT_EQ(form->settingsButton->icon().cacheKey(), form->glyphLocked->icon().cacheKey());

    dialogs.openAnswers << QStringList{makePdf(path("a.pdf"), 1, QStringLiteral("A")),
                                       makePdf(path("b.pdf"), 1, QStringLiteral("B"))};
    form->mergeBtnAddFile->click();
    form->cmd_merge->click();
    EXPECT_TRUE(prompts.errors().isEmpty()) << prompts.errors().join('\n').toStdString();
    // No password is passed here, and -1 means the file could not be opened. The line after it
    // opens the same file with the password, so the -1 comes from the protection and not from a
    // broken output.
    EXPECT_EQ(qpdfPageCount(path("output.pdf")), -1);
    EXPECT_EQ(pageLabels(path("output.pdf"), QStringLiteral("open-sesame")), (QStringList{"A1", "B1"}));
    EXPECT_EQ(imagesPerPage(path("output.pdf"), QStringLiteral("open-sesame")), (QList<int>{1, 1}))
        << "the watermark picture chosen in the dialog is on every page";

    // Confirming two empty fields takes the password away again, and the padlock goes back to the
    // open picture.
    settingsForm->FormShow();
    settingsForm->passwordEdit1->clear();
    settingsForm->passwordEdit2->clear();
    settingsForm->Command2Click();
    EXPECT_FALSE(form->settingsButtonLocked());
    EXPECT_EQ(form->settingsButton->icon().cacheKey(), form->glyphUnlocked->icon().cacheKey());
}

}  // namespace
