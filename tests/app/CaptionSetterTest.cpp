// Captions on real widgets: what each kind of control shows, and what a language
// file can never do to it.

#include "app/CaptionSetter.h"
#include "app/Main.h"
#include "base/Prompts.h"
#include "localisation/LanguageFolder.h"
#include "localisation/OwnTexts.h"
#include "localisation/TAppLanguages.h"
#include "settings/IsolatedSettingsStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Installs the widget setter for one test and restores whatever was there before.
class WidgetHooks {
public:
    // Setting an empty hook hands back the one that was installed, so the initialisers save both
    // old hooks before the body installs the widget versions.
    WidgetHooks()
        : setter_(TAppLanguages::setCaptionSetter({}))
        , test_(TAppLanguages::setWindowTest({}))
    {
        installWidgetCaptionSetter();
    }
    // The hooks belong to the class TAppLanguages and not to one catalogue, so leaving them
    // installed would change tests that run later in the same process.
    ~WidgetHooks()
    {
        TAppLanguages::setCaptionSetter(std::move(setter_));
        TAppLanguages::setWindowTest(std::move(test_));
    }

private:
    TAppLanguages::CaptionSetter setter_;
    TAppLanguages::WindowTest test_;
};

// The label starts as rich text, so the test fails if the setter replaces the text but leaves the
// format alone.
TEST(LabelCaption, RichTextStaysPlainText)
{
    const QString hostile = QStringLiteral("<b>bold</b> <a href=\"https://evil.example\">click</a><img src=\"x.png\">");
    QLabel label(QStringLiteral("<i>designed</i>"));
    label.setTextFormat(Qt::RichText);
    ASSERT_TRUE(setWidgetCaption(&label, hostile));
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(label.text(), hostile);
}

TEST(LabelCaption, ALinkLabelShowsItsCaptionAsPlainText)
{
    QLabel link(QStringLiteral("<a href=\"https://www.tolvane.example/\">www.tolvane.example</a>"));
    link.setTextFormat(Qt::RichText);
    // With external links switched on, a caption shown as rich text would let the language file
    // choose what a click opens. Plain text leaves no link to click.
    link.setOpenExternalLinks(true);
    ASSERT_TRUE(setWidgetCaption(&link, QStringLiteral("<a href=\"file:///etc/passwd\">Website</a>")));
    EXPECT_EQ(link.textFormat(), Qt::PlainText);
}

TEST(LabelCaption, AnAmpersandStaysVisibleEvenWithABuddy)
{
    QWidget host;
    auto* label = new QLabel(&host);
    auto* edit = new QLineEdit(&host);
    // A buddy makes QLabel read "&" as a shortcut marker, so this label needs another treatment
    // than one without a buddy. The test therefore asks only that no mnemonic results here, and
    // checks the exact text on the plain label below, where a doubled "&" would be visible as two.
    label->setBuddy(edit);
    ASSERT_TRUE(setWidgetCaption(label, QStringLiteral("Name & Ort")));
    EXPECT_TRUE(QKeySequence::mnemonic(label->text()).isEmpty());
    QLabel plain;
    ASSERT_TRUE(setWidgetCaption(&plain, QStringLiteral("A & B")));
    EXPECT_EQ(plain.text(), QStringLiteral("A & B"));
}

// Every button kind: the caption is the text, "&" is shown, never a shortcut.
template <typename Button>
void expectButtonCaption()
{
    Button button;
    ASSERT_TRUE(setWidgetCaption(&button, QStringLiteral("Split & save")));
    // In a button's text "&&" draws one ampersand, so the stored text differs from the caption
    // while the user sees "Split & save".
    EXPECT_EQ(button.text(), QStringLiteral("Split && save"));
    EXPECT_TRUE(QKeySequence::mnemonic(button.text()).isEmpty());
    // A single "&" before a letter is the case that would otherwise become a shortcut, here Alt+M.
    ASSERT_TRUE(setWidgetCaption(&button, QStringLiteral("&Mix")));
    EXPECT_TRUE(QKeySequence::mnemonic(button.text()).isEmpty());
    // An empty caption is still a caption: the setter accepts it and clears the text instead of
    // keeping the previous one.
    ASSERT_TRUE(setWidgetCaption(&button, QString()));
    EXPECT_EQ(button.text(), QString());
}

// A fatal assertion inside the template ends only that call, so the other button kinds are still
// checked after a failure.
TEST(ButtonCaption, EveryKindOfButtonShowsTheTextLiterally)
{
    expectButtonCaption<QPushButton>();
    expectButtonCaption<QRadioButton>();
    expectButtonCaption<QCheckBox>();
    expectButtonCaption<QToolButton>();
}

// A group box title follows the same ampersand rule as a button text, hence the doubled "&" in the
// expected title.
TEST(GroupBoxCaption, IsTheTitle)
{
    QGroupBox group(QStringLiteral("Split Method"));
    ASSERT_TRUE(setWidgetCaption(&group, QStringLiteral("Teilungsmethode & mehr")));
    EXPECT_EQ(group.title(), QStringLiteral("Teilungsmethode && mehr"));
    EXPECT_TRUE(QKeySequence::mnemonic(group.title()).isEmpty());
}

// The caption is given to the page, but the text lives in the tab widget around it. The setter has
// to find the page's index there, so the second page is renamed and the first is checked for
// staying as it was.
TEST(TabCaption, IsTheTextOfThePagesTab)
{
    QTabWidget tabs;
    // addTab takes ownership of both pages, so they are freed together with the tab widget.
    auto* split = new QWidget;
    auto* merge = new QWidget;
    tabs.addTab(split, QStringLiteral("Split"));
    tabs.addTab(merge, QStringLiteral("Merge"));
    ASSERT_TRUE(setWidgetCaption(merge, QStringLiteral("Zusammenführen")));
    EXPECT_EQ(tabs.tabText(1), QStringLiteral("Zusammenführen"));
    EXPECT_EQ(tabs.tabText(0), QStringLiteral("Split"));
    ASSERT_TRUE(setWidgetCaption(merge, QString()));
    EXPECT_EQ(tabs.tabText(1), QString());
}

// False means that the object takes no caption. The controls get recognisable content first, so
// that a setter which returned false but had already overwritten something would be noticed below.
// A QObject that is no widget and a null pointer must be refused in the same way.
TEST(NoCaption, ControlsWithoutACaptionAreLeftUnchanged)
{
    QLineEdit edit(QStringLiteral("filename"));
    QComboBox combo;
    combo.addItems({QStringLiteral("English"), QStringLiteral("German")});
    QTableWidget grid(2, 5);
    QProgressBar progress;
    progress.setValue(40);
    QStatusBar status;
    status.showMessage(QStringLiteral("Folioweave"));
    QWidget plain;
    plain.setWindowTitle(QStringLiteral("Folioweave"));
    QObject notAWidget;

    EXPECT_FALSE(setWidgetCaption(&edit, QStringLiteral("x")));
    EXPECT_FALSE(setWidgetCaption(&combo, QStringLiteral("x")));
    EXPECT_FALSE(setWidgetCaption(&grid, QStringLiteral("x")));
    EXPECT_FALSE(setWidgetCaption(&progress, QStringLiteral("x")));
    EXPECT_FALSE(setWidgetCaption(&status, QStringLiteral("x")));
    EXPECT_FALSE(setWidgetCaption(&plain, QStringLiteral("x")));
    EXPECT_FALSE(setWidgetCaption(&notAWidget, QStringLiteral("x")));
    EXPECT_FALSE(setWidgetCaption(nullptr, QStringLiteral("x")));

    EXPECT_EQ(edit.text(), QStringLiteral("filename"));
    EXPECT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.currentText(), QStringLiteral("English"));
    EXPECT_EQ(progress.value(), 40);
    EXPECT_EQ(status.currentMessage(), QStringLiteral("Folioweave"));
    EXPECT_EQ(plain.windowTitle(), QStringLiteral("Folioweave"));
}

// A small window built like the main one, loaded through the catalogue.
class WindowCaptions : public ::testing::Test {
protected:
    // Object names are what the keys of a language file are matched with, so each control under
    // test gets one. The English texts are the designed captions, which lets a test tell a changed
    // control from an untouched one. The controls sit at different depths, for example the label
    // inside the group box inside a tab page, so a lookup has to reach beyond the window's direct
    // children.
    WindowCaptions()
    {
        window.setObjectName(QStringLiteral("FormTest"));
        window.setWindowTitle(QStringLiteral("Folioweave"));
        auto* layout = new QVBoxLayout(&window);
        tabs = new QTabWidget(&window);
        tabs->setObjectName(QStringLiteral("PageControl1"));
        layout->addWidget(tabs);
        auto* tabSplit = new QWidget;
        tabSplit->setObjectName(QStringLiteral("TabSplit"));
        auto* tabMix = new QWidget;
        tabMix->setObjectName(QStringLiteral("TabMix"));
        tabs->addTab(tabSplit, QStringLiteral("Split"));
        tabs->addTab(tabMix, QStringLiteral("Mix"));
        auto* pageLayout = new QVBoxLayout(tabSplit);
        group = new QGroupBox(QStringLiteral("Split Method"));
        group->setObjectName(QStringLiteral("frm_split_method"));
        pageLayout->addWidget(group);
        auto* groupLayout = new QVBoxLayout(group);
        radio = new QRadioButton(QStringLiteral("Into files of"));
        radio->setObjectName(QStringLiteral("r_split_method1"));
        groupLayout->addWidget(radio);
        label = new QLabel(QStringLiteral("pages"));
        label->setObjectName(QStringLiteral("lbl_split_method1_pages"));
        groupLayout->addWidget(label);
        edit = new QLineEdit(QStringLiteral("filename"));
        edit->setObjectName(QStringLiteral("split_base_filename"));
        groupLayout->addWidget(edit);
        run = new QPushButton(QStringLiteral("Split this PDF!"));
        run->setObjectName(QStringLiteral("cmd_split_run"));
        pageLayout->addWidget(run);
        selector = new QComboBox(&window);
        selector->setObjectName(QStringLiteral("language_selector"));
        selector->addItems({QStringLiteral("English"), QStringLiteral("German")});
        layout->addWidget(selector);
        // The settings dialog belongs to the window but is a window of its own.
        dialog = new QDialog(&window);
        dialog->setObjectName(QStringLiteral("settingsForm"));
        dialogLabel = new QLabel(QStringLiteral("Password"), dialog);
        dialogLabel->setObjectName(QStringLiteral("LabelPass"));
    }

    // Writes the content as a language file and loads it, expecting no message. The file must be
    // closed first, or buffered bytes could be missing when the catalogue reads it. Truncating
    // lets a test call this twice with the same path. The messages are kept across calls, and a
    // failed assertion leaves only this helper, not the test that called it.
    void load(const QByteArray& content)
    {
        const QString path = dir.filePath(QStringLiteral("lang.ini"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        catalogue.LoadTranslations(path);
        ASSERT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    }

    // Members are built in this order and destroyed in reverse. The hooks must come before the
    // catalogue, so that the widget setter is in place for its whole life, and the window and the
    // message list must outlive the catalogue that refers to them.
    WidgetHooks hooks;
    QWidget window;
    // The controls below belong to the window through Qt's parent chain, so these pointers must
    // not be deleted.
    QTabWidget* tabs;
    QGroupBox* group;
    QRadioButton* radio;
    QLabel* label;
    QLineEdit* edit;
    QPushButton* run;
    QComboBox* selector;
    QDialog* dialog;
    QLabel* dialogLabel;
    QTemporaryDir dir;
    QStringList messages;
    TAppLanguages catalogue{&window, [this](const QString& text) { messages.append(text); }};
};

TEST_F(WindowCaptions, ComponentKeysReCaptionTheWindowsControls)
{
    // TABSPLIT differs in case from the object name TabSplit and must still match. MsgSplitDone
    // names no control, so it stays a text, which is looked up in lower case further down.
    load(QString::fromUtf8("[Captions]\nTABSPLIT=Teilen\nfrm_split_method=Teilungsmethode\n"
                           "r_split_method1=In Dateien mit je\nlbl_split_method1_pages=Seiten\n"
                           "cmd_split_run=Dieses PDF teilen!\n[Messages]\nMsgSplitDone=Fertig\n")
             .toUtf8());
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Teilen"));
    EXPECT_EQ(group->title(), QStringLiteral("Teilungsmethode"));
    EXPECT_EQ(radio->text(), QStringLiteral("In Dateien mit je"));
    EXPECT_EQ(label->text(), QStringLiteral("Seiten"));
    EXPECT_EQ(run->text(), QStringLiteral("Dieses PDF teilen!"));
    EXPECT_EQ(catalogue.getTranslation(QStringLiteral("msgsplitdone")), QStringLiteral("Fertig"));
}

TEST_F(WindowCaptions, AnEmptyValueLeavesTheTabWithoutCaption)
{
    // Loading a real caption first proves that the key reaches the tab. Otherwise an ignored empty
    // value could not be told from one that was applied.
    load("TabMix=Mischen\n");
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Mischen"));
    load("TabMix=\n");
    EXPECT_EQ(tabs->tabText(1), QString());
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Split"));
}

TEST_F(WindowCaptions, KeysNamingTheComboBoxAnEditOrTheWindowChangeNothing)
{
    // These names do exist in the fixture, so the keys are not simply unknown. They must change
    // nothing and also raise no message, which load() asserts.
    load("language_selector=Deutsch\nsplit_base_filename=Datei\nFormTest=Fenster\nPageControl1=Seiten\n");
    EXPECT_EQ(selector->count(), 2);
    EXPECT_EQ(selector->currentText(), QStringLiteral("English"));
    EXPECT_EQ(edit->text(), QStringLiteral("filename"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Folioweave"));
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Split"));
}

TEST_F(WindowCaptions, TheSettingsDialogsControlsAreNotComponentsOfTheWindow)
{
    // The dialog is a child of the window in Qt's object tree, yet its label must not be captioned
    // through it. The value is not lost: it can still be fetched as a text under its key.
    load("LabelPass=Passwort\n");
    EXPECT_EQ(dialogLabel->text(), QStringLiteral("Password"));
    EXPECT_EQ(catalogue.getTranslation(QStringLiteral("LabelPass")), QStringLiteral("Passwort"));
}

TEST_F(WindowCaptions, RichTextFromALanguageFileIsShownAsText)
{
    // The value contains an equals sign of its own, so the expected text also proves that the line
    // is split at the first one.
    load("lbl_split_method1_pages=<img src=\"/etc/passwd\"><b>Seiten</b>\n");
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), QStringLiteral("<img src=\"/etc/passwd\"><b>Seiten</b>"));
}

// What a control shows as its caption, read back the way the user sees it.
QString shownCaption(QObject* component)
{
    // Undoes the doubling of ampersands: "Split && save" reads back as "Split & save", which is
    // how the language file spells it.
    const auto literal = [](QString text) { return text.replace(QLatin1String("&&"), QLatin1String("&")); };
    if (auto* label = qobject_cast<QLabel*>(component))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(component))
        return literal(button->text());
    if (auto* group = qobject_cast<QGroupBox*>(component))
        return literal(group->title());
    // Labels, buttons and group boxes are widgets too, so this general case has to come last.
    if (auto* page = qobject_cast<QWidget*>(component)) {
        // QTabWidget keeps its pages in an inner stacked widget, so the page's direct parent is
        // not the tab widget and the search climbs until it finds one that knows the page.
        for (QWidget* up = page->parentWidget(); up; up = up->parentWidget()) {
            if (auto* tabs = qobject_cast<QTabWidget*>(up); tabs && tabs->indexOf(page) >= 0)
                return literal(tabs->tabText(tabs->indexOf(page)));
        }
    }
    // A marker instead of an empty text, so that a control without a caption cannot pass for one
    // whose value is empty.
    return QStringLiteral("<no caption>");
}

// Collects the messages for the test to inspect and answers password questions with an empty text,
// so nothing waits for a user.
struct CollectingPrompts : Prompts {
    void showMessage(const QString& text) override { messages.append(text); }
    QString askPassword(const QString&, const QString&) override { return {}; }
    QStringList messages;
};

// The parameter is a language's name without folder or extension; the test adds both.
class ShippedCaptions : public ::testing::TestWithParam<QString> {};

TEST_P(ShippedCaptions, EveryControlKeyCaptionsAControlOfTheMainWindow)
{
    // The store and the prompts are declared before the window, so they exist when it starts and
    // outlive it.
    IsolatedSettingsStore store;
    CollectingPrompts prompts;
    FormTestServices services;
    services.prompts = &prompts;
    services.dataFolder = QStringLiteral(FOLIOWEAVE_SOURCE_DIR "/");
    TFormTest window(services);
    const QString path = services.dataFolder + QStringLiteral("languages/") + GetParam() + QStringLiteral(".ini");
    window._app_languages->LoadTranslations(path);
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join('\n').toStdString();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    int controls = 0;
    int pairs = 0;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        QString key, value;
        if (!TAppLanguages::parseLine(line, key, value))
            continue;
        // Counts the lines that parseLine accepts as a key and a value, whether or not the key
        // turns out to name a control.
        ++pairs;
        QObject* component = TAppLanguages::FindComponent(&window, key);
        if (!component)
            continue;  // a text key
        ++controls;
        EXPECT_EQ(shownCaption(component), value) << key.toStdString();
    }
    // Every key but the texts the code looks up names a control.
    const int textKeyCount = 28 + int(OwnTexts::keys().size());
    // If a control is renamed, its key is no longer found and is skipped above like a text key.
    // The comparisons in the loop would not notice, but this count would then be one too low. With
    // 10 own texts and 100 pairs, 38 are text keys and 62 must be controls.
    EXPECT_EQ(controls, pairs - textKeyCount);
}

// The cases come from the folder's content, so an added language file is tested without a change
// here. Its name becomes part of the test name, where googletest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Files, ShippedCaptions,
                         ::testing::ValuesIn(LanguageFolder::listLanguages(QStringLiteral(FOLIOWEAVE_SOURCE_DIR "/languages/"))),
                         [](const auto& testInfo) { return testInfo.param.toStdString(); });

}  // namespace
