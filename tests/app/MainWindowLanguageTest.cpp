// The language selector of the real window: filling, picking, remembering, falling
// back to English, and the texts the window composes itself.

#include "FormTestSupport.h"

#include "localisation/LanguageFolder.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest/QTest>

namespace {

// Runs the main window on small language folders made for each test and checks what it shows and
// what it stores. The folder is written first, createForm then builds the window on it, and pick
// changes the language through the selector. The choice lives on in the settings store under
// Language, so a second window built on the same folder starts from it. These texts and the German
// ones below carry just the keys the tests look at.
const QByteArray kEnglish = "cmd_split_run=Split this PDF!\n"
                            "TabMerge=Merge\n"
                            "GridFilename=Filename\n"
                            "GridPath=Path\n"
                            "GridPages=Pages\n"
                            "GridPassword=Password\n"
                            "Statustext2=- English status\n";

// German lacks GridPages: the catalogue keeps the English text for it.
const QByteArray kGerman = "cmd_split_run=Diese PDF teilen!\n"
                           "TabMerge=Zusammenfügen\n"
                           "GridFilename=Dateiname\n"
                           "GridPath=Ordner\n"
                           "GridPassword=Kennwort\n"
                           "Statustext2=- deutscher Status\n";

// No window is made in SetUp: the folder, and in one test the stored language, must be in place
// before createForm.
class LanguageTest : public MainWindowTest {
protected:
    QString folderWith(const QList<QPair<QString, QByteArray>>& files)
    {
        // Kept in the fixture so that a test can name the folder again, to compare paths or to
        // open a second window on it.
        data = makeDataFolder(files);
        return data;
    }

    QString storedLanguage() const { return IsolatedSettingsStore::read(QStringLiteral("Language")); }

    QStringList headers(QTableWidget* grid) const
    {
        QStringList texts;
        for (int column = 0; column < grid->columnCount(); ++column)
            texts << grid->horizontalHeaderItem(column)->text();
        return texts;
    }

    // Picks `name` in the selector with the arrow keys, as a user would.
    void pick(const QString& name)
    {
        QComboBox* selector = form->language_selector;
        const int target = selector->findText(name);
        ASSERT_GE(target, 0);
        // One key press per round, towards the target: from entry 0 to entry 1 it takes a single
        // Down. The guard ends the loop after as many presses as there are entries, so a selector
        // that ignores the keys fails the check below instead of hanging the test.
        for (int guard = 0; selector->currentIndex() != target && guard < selector->count(); ++guard)
            QTest::keyClick(selector, selector->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_EQ(selector->currentIndex(), target);
    }

    QString data;
};

TEST_F(LanguageTest, SelectorListsTheFilesInListingOrderAndStoresEnglishWhenNothingIsStored)
{
    createForm(folderWith({{QStringLiteral("English.ini"), kEnglish}, {QStringLiteral("Deutsch.ini"), kGerman}}));
    // The expected order is taken from LanguageFolder and not written out, so the test does not
    // depend on how names are sorted.
    const QStringList listed = LanguageFolder::listLanguages(data + QStringLiteral("languages/"));
    ASSERT_EQ(listed.size(), 2);
    QStringList shown;
    for (int i = 0; i < form->language_selector->count(); ++i)
        shown << form->language_selector->itemText(i);
    EXPECT_EQ(shown, listed);
    EXPECT_EQ(form->language_selector->currentText(), QStringLiteral("English"));
    EXPECT_FALSE(form->language_selector->isEditable());
    EXPECT_EQ(storedLanguage(), QStringLiteral("English"));
    EXPECT_EQ(form->_selected_language, QStringLiteral("English"));
    EXPECT_EQ(form->_languages_folder, data + QStringLiteral("languages/"));
    EXPECT_EQ(headers(form->MergeStringGrid), (QStringList{"#", "Filename", "Path", "Pages", "Password"}));
    // The application name and a blank come from the window, the rest is Statustext2 from the
    // file.
    EXPECT_EQ(form->statusText(), QStringLiteral("Folioweave - English status"));
    EXPECT_EQ(form->label_app_name->text(), QStringLiteral("Folioweave ") + GetVersionString());
}

TEST_F(LanguageTest, PickingALanguageRecaptionsTheWindowAtOnceAndIsRemembered)
{
    createForm(folderWith({{QStringLiteral("English.ini"), kEnglish}, {QStringLiteral("Deutsch.ini"), kGerman}}));
    pick(QStringLiteral("Deutsch"));

    EXPECT_EQ(storedLanguage(), QStringLiteral("Deutsch"));
    EXPECT_EQ(form->_selected_language, QStringLiteral("Deutsch"));
    EXPECT_EQ(form->cmd_split_run->text(), QStringLiteral("Diese PDF teilen!"));
    EXPECT_EQ(form->PageControl1->tabText(1), QStringLiteral("Zusammenfügen"));
    for (QTableWidget* grid : {form->SplitStringGrid, form->MergeStringGrid, form->MixStringGrid})
        EXPECT_EQ(headers(grid), (QStringList{"#", "Dateiname", "Ordner", "Pages", "Kennwort"}))
            << grid->objectName().toStdString();
    EXPECT_EQ(form->statusText(), QStringLiteral("Folioweave - deutscher Status"));
    EXPECT_EQ(form->label_app_name->text(), QStringLiteral("Folioweave ") + GetVersionString());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Folioweave"));
    EXPECT_TRUE(form->language_selector->isEnabled());

    // The next start begins in the remembered language.
    form.reset();
    // The folder and the settings store outlive the first window, so only the stored Deutsch can
    // select the language here.
    createForm(data);
    EXPECT_EQ(form->language_selector->currentText(), QStringLiteral("Deutsch"));
    EXPECT_EQ(form->cmd_split_run->text(), QStringLiteral("Diese PDF teilen!"));
    // isHidden tells an explicit hide, even in a window that has not been shown; isVisible would
    // be false here in any case.
    EXPECT_FALSE(form->language_selector->isHidden());
}

TEST_F(LanguageTest, RememberedLanguageWithoutItsFileFallsBackToEnglishAndHidesTheSelector)
{
    // Written before createForm, as the window takes its language from the store when it is built.
    IsolatedSettingsStore::write(QStringLiteral("Language"), QStringLiteral("Klingon"));
    createForm(folderWith({{QStringLiteral("English.ini"), kEnglish}, {QStringLiteral("Deutsch.ini"), kGerman}}));
    EXPECT_TRUE(form->language_selector->isHidden());
    EXPECT_EQ(storedLanguage(), QStringLiteral("English"));
    EXPECT_EQ(form->_selected_language, QStringLiteral("English"));
    EXPECT_EQ(headers(form->SplitStringGrid), (QStringList{"#", "Filename", "Path", "Pages", "Password"}));
    EXPECT_TRUE(prompts.events.isEmpty()) << "no message for the fallback";
    showForm();
    EXPECT_FALSE(form->language_selector->isVisible());
}

TEST_F(LanguageTest, ANameWithAFurtherDotShowsItsFirstPartAndPickingItFallsBack)
{
    createForm(folderWith({{QStringLiteral("English.ini"), kEnglish}, {QStringLiteral("Pt.BR.ini"), kGerman}}));
    ASSERT_GE(form->language_selector->findText(QStringLiteral("Pt")), 0);
    // The list shows Pt for Pt.BR.ini, but the folder has no Pt.ini, so the pick ends like a
    // remembered language without its file.
    pick(QStringLiteral("Pt"));
    EXPECT_TRUE(form->language_selector->isHidden());
    EXPECT_EQ(storedLanguage(), QStringLiteral("English"));
    // The German text, Diese PDF teilen!, would show here if Pt.BR.ini had been read.
    EXPECT_EQ(form->cmd_split_run->text(), QStringLiteral("Split this PDF!"));
}

TEST_F(LanguageTest, WithoutAnyLanguageFileTheLayoutCaptionsStayAndLookedUpTextsAreEmpty)
{
    createForm(makeDataFolder({}));
    ASSERT_FALSE(prompts.messages().isEmpty());
    EXPECT_TRUE(prompts.messages().first().startsWith(QStringLiteral("Unable to load language file ")));
    EXPECT_TRUE(prompts.messages().first().contains(QStringLiteral("English.ini")));
    EXPECT_TRUE(form->language_selector->isHidden());
    // This caption is set by the window's layout and survives, whereas the headings and the status
    // text are looked up and come out empty; # is no looked-up text.
    EXPECT_EQ(form->cmd_split_run->text(), QStringLiteral("Split this PDF!"));
    EXPECT_EQ(headers(form->MixStringGrid), (QStringList{"#", "", "", "", ""}));
    EXPECT_EQ(form->statusText(), QStringLiteral("Folioweave "));
    EXPECT_EQ(form->_getTranslation(QStringLiteral("MsgErrTab")), QString());
}

}  // namespace
