// TFormTest: the language selector, loading a language, and the texts the code
// composes itself (grid headers, product name texts, update notice).

#include "app/Main.h"

#include "app/CaptionSetter.h"
#include "localisation/LanguageFolder.h"
#include "localisation/OwnTexts.h"
#include "localisation/TAppLanguages.h"
#include "settings/RegistryAccess.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolButton>
#include <QTranslator>

namespace {

const QString ProductName = QStringLiteral("Folioweave");
const QString LanguageValue = QStringLiteral("Language");

}  // namespace

QString TFormTest::_getTranslation(const QString& key) const
{
    return _app_languages ? _app_languages->getTranslation(key) : QString();
}

void TFormTest::_initTranslations()
{
    _languages_folder = LanguageFolder::languagesFolderIn(dataFolder_);
    installWidgetCaptionSetter();
    _app_languages = std::make_unique<TAppLanguages>(this, [this](const QString& text) { prompts().showMessage(text); });

    const QStringList names = LanguageFolder::listLanguages(_languages_folder);
    _selected_language = registryValueText(ReadRegistryValue(HKEY_CURRENT_USER_ROOT, RegistryKeyPath, LanguageValue));
    if (_selected_language.isEmpty()) {
        // A first start speaks the desktop's language when there is a file for it.
        _selected_language = LanguageFolder::languageForLocale(names, desktopLocale_);
        rememberSetting(LanguageValue, _selected_language);
    }

    language_selector->clear();
    language_selector->addItems(names);
    // Selecting from the code does not run the change handler (it listens to user picks only).
    language_selector->setCurrentIndex(LanguageFolder::selectorIndex(names, _selected_language));

    applyLanguage(_selected_language);
}

void TFormTest::applyLanguage(const QString& name)
{
    const LanguageFolder::LanguageChoice choice = LanguageFolder::chooseLanguageFile(_languages_folder, name);
    if (choice.fellBackToEnglish) {
        _selected_language = LanguageFolder::EnglishLanguage;
        rememberSetting(LanguageValue, _selected_language);
        language_selector->hide();  // for the rest of the run
    }
    // Our own texts come from this file alone: one it lacks shows in English, not
    // in the language picked before.
    for (const QString& key : OwnTexts::keys())
        _app_languages->removeTranslation(key);
    _app_languages->LoadTranslations(choice.path);
    loadQtTranslation(choice.language);

    const QStringList headers{QStringLiteral("#"), _getTranslation(QStringLiteral("GridFilename")),
                              _getTranslation(QStringLiteral("GridPath")), _getTranslation(QStringLiteral("GridPages")),
                              _getTranslation(QStringLiteral("GridPassword"))};
    for (QTableWidget* target : {SplitStringGrid, MergeStringGrid, MixStringGrid}) {
        target->setHorizontalHeaderLabels(headers);
        for (int column = 0; column < target->columnCount(); ++column)
            target->horizontalHeaderItem(column)->setToolTip(headers.value(column));  // the whole text of a cut header
    }

    applyButtonTexts();
    applyPreviewTexts();
    updateTitles();
    showUpdateNotice();
}

QString TFormTest::ownText(const QString& key) const
{
    return OwnTexts::text([this](const QString& k) { return _getTranslation(k); }, key);
}

void TFormTest::applyButtonTexts()
{
    const auto describe = [this](QToolButton* button, const QString& key) {
        const QString text = ownText(key);
        button->setToolTip(text);
        button->setAccessibleName(text);
    };
    for (QToolButton* button : {splitBtnAddFile, mergeBtnAddFile, mixBtnAddFile})
        describe(button, OwnTexts::TipAddFile);
    for (QToolButton* button : {splitBtnRemoveFile, mergeBtnRemoveFile, mixBtnRemoveFile})
        describe(button, OwnTexts::TipRemoveFile);
    describe(mergeBtnMoveUp, OwnTexts::TipMoveUp);
    describe(mergeBtnMoveDown, OwnTexts::TipMoveDown);
    showProtectionState();
}

void TFormTest::loadQtTranslation(const QString& language)
{
    if (qtTranslator_) {
        QCoreApplication::removeTranslator(qtTranslator_.get());
        qtTranslator_.reset();
    }
    const QString code = LanguageFolder::languageCode(language);
    if (code.isEmpty() || code == QLatin1String("en"))
        return;  // Qt's built-in texts are English
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_") + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return;  // Qt's translations are not installed: its texts stay English
    QCoreApplication::installTranslator(translator.get());
    qtTranslator_ = std::move(translator);
}

void TFormTest::language_selectorChange()
{
    _selected_language = language_selector->currentText();
    writeSetting(LanguageValue, _selected_language);
    settingsWritten();
    applyLanguage(_selected_language);
    // Takes the keyboard focus away, so further keys or wheel turns do not switch again.
    language_selector->setEnabled(false);
    language_selector->setEnabled(true);
}

void TFormTest::updateTitles()
{
    QGuiApplication::setApplicationDisplayName(ProductName);
    model_.applicationTitle = ProductName;
    label_app_name->setText(ProductName + QLatin1Char(' ') + GetVersionString());
    if (auto* panel = StatusBar1->findChild<QLabel*>(QStringLiteral("StatusBar1Panel0")))
        panel->setText(ProductName + QLatin1Char(' ') + _getTranslation(QStringLiteral("Statustext2")));
    setWindowTitle(ProductName);
}

QString TFormTest::statusText() const
{
    const auto* panel = StatusBar1->findChild<QLabel*>(QStringLiteral("StatusBar1Panel0"));
    return panel ? panel->text() : QString();
}
