// The window's language as a desktop user meets it: a first start in the desktop's
// language, Qt's own texts in the chosen language, and our own messages and the
// password question from the language files.

#include "FormTestSupport.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTabWidget>

namespace {

// Does not create the form in advance: each test first sets the stored language or the desktop's
// locale, which the window reads when it is created.
class DesktopLanguageTest : public MainWindowTest {
protected:
    // The setting as written to the store, checked apart from the language the form holds in
    // memory.
    QString storedLanguage() const { return IsolatedSettingsStore::read(QStringLiteral("Language")); }

    void pick(const QString& name)
    {
        QComboBox* selector = form->language_selector;
        const int target = selector->findText(name);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_GE(target, 0) << name.toStdString();
        selector->setCurrentIndex(target);
        // Setting the index from code does not raise activated, which Qt keeps for a choice made
        // by the user, so the signal is sent by hand.
        Q_EMIT selector->activated(target);
    }

    // Qt's own text of the Cancel button, as its dialogs show it.
    static QString qtCancel() { return QCoreApplication::translate("QPlatformTheme", "Cancel"); }
};

TEST_F(DesktopLanguageTest, AFirstStartSpeaksTheDesktopsLanguageWhenThereIsAFileForIt)
{
    // Austria is paired with German to show that the language decides and not the country.
    // Portuguese has no language file, so that start falls back to English.
    const struct {
        QLocale desktop;
        const char* language;
        const char* splitTab;
    } cases[] = {
        {QLocale(QLocale::German, QLocale::Austria), "German", "Teilen"},
        {QLocale(QLocale::Italian, QLocale::Italy), "Italian", "Dividi"},
        {QLocale(QLocale::Portuguese, QLocale::Brazil), "English", "Split"},  // no file for it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // The round before has stored the language it found, and a stored language wins over the
        // desktop's. Emptying the setting makes each round a first start again.
        IsolatedSettingsStore::write(QStringLiteral("Language"), QString());
        desktopLocale = c.desktop;
        createForm();
        EXPECT_EQ(form->_selected_language, QString::fromLatin1(c.language));
        // The language found is also written to the store, and so is the English fallback.
        EXPECT_EQ(storedLanguage(), QString::fromLatin1(c.language));
        EXPECT_EQ(form->language_selector->currentText(), QString::fromLatin1(c.language));
        EXPECT_EQ(form->PageControl1->tabText(0), QString::fromLatin1(c.splitTab));
        // Ends this window before the next round changes the setting and the locale under it.
        form.reset();
    }
}

TEST_F(DesktopLanguageTest, AStoredLanguageWinsOverTheDesktops)
{
    IsolatedSettingsStore::write(QStringLiteral("Language"), QStringLiteral("French"));
    desktopLocale = QLocale(QLocale::German, QLocale::Germany);
    createForm();
    EXPECT_EQ(form->_selected_language, QStringLiteral("French"));
}

TEST_F(DesktopLanguageTest, QtsOwnTextsFollowTheChosenLanguage)
{
    // Checked first because the lookups below would otherwise fail without telling why. Only the
    // German file is looked for.
    ASSERT_TRUE(QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_de.qm")))
        << "Qt's translations are not installed (Debian: qt6-translations-l10n)";
    createForm();
    EXPECT_EQ(qtCancel(), QStringLiteral("Cancel"));
    pick(QStringLiteral("German"));
    EXPECT_EQ(qtCancel(), QStringLiteral("Abbrechen"));
    pick(QStringLiteral("French"));
    EXPECT_EQ(qtCancel(), QStringLiteral("Annuler"));
    pick(QStringLiteral("English"));
    EXPECT_EQ(qtCancel(), QStringLiteral("Cancel")) << "back to Qt's built-in texts";
    // A language other than English is active when the window goes, so the text can return to
    // English only if the translation is removed along with it.
    pick(QStringLiteral("Spanish"));
    form.reset();
    EXPECT_EQ(qtCancel(), QStringLiteral("Cancel")) << "the window takes its translation with it";
}

TEST_F(DesktopLanguageTest, TheFullMixListAndThePasswordQuestionSpeakTheWindowsLanguage)
{
    IsolatedSettingsStore::write(QStringLiteral("Language"), QStringLiteral("German"));
    createForm();
    const QString a = makePdf(path("a.pdf"), 1), b = makePdf(path("b.pdf"), 1);
    // Both a user and an owner password are set; the prompt is answered with the user password.
    FixtureSpec protectedFile;
    protectedFile.pages = 2;
    protectedFile.encryption = FixtureEncryption::Aes256;
    protectedFile.userPassword = QStringLiteral("pw");
    protectedFile.ownerPassword = QStringLiteral("pw-owner");
    const QString locked = makePdf(path(QStringLiteral("Gehälter.pdf")), protectedFile);
    form->PageControl1->setCurrentWidget(form->TabMix);
    prompts.passwords << QStringLiteral("pw");
    // The order of the files makes the events: the locked one comes first and asks for its
    // password, a takes the second row, and b finds the list full. The count of 2 below confirms
    // that b was not added.
    form->handleDroppedFiles({locked, a, b});
    EXPECT_EQ(prompts.events.mid(1), (QStringList{
                                         QStringLiteral("password: Passwort eingeben | Passwort der Datei Gehälter.pdf"),
                                         QStringLiteral("message: Die Mischliste enthält bereits zwei Dateien. Entfernen Sie "
                                                        "eine, bevor Sie eine weitere hinzufügen."),
                                     }))
        << prompts.events.join('\n').toStdString();
    EXPECT_EQ(form->model()._mix_files_count, 2);
}

}  // namespace
