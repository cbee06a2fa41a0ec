// The main window's controls as language files and the other parts address them:
// object names, kinds, places, captions and defaults.

#include "FormTestSupport.h"

#include "FolioweaveBuild.h"
#include "app/LinkLabel.h"
#include "localisation/LanguageFolder.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QValidator>

namespace {

// Checks the main window's controls against fixed lists: name, class, parent, place, caption and
// starting value. LayoutTest builds the window without showing it, so its tests see what
// construction alone sets up. kControls holds one ControlSpec per control, and captionOf and
// namedParent read the matching facts from the live widget. ShippedLanguageLayoutTest works
// without such a list: it opens and shows the window once per language found in the source tree
// and walks the widget tree, measuring overlaps and captions.
class LayoutTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        createForm();
    }

    QWidget* control(const QString& name) const { return form->findChild<QWidget*>(name); }
};

// One row of kControls, filled by position. The strings are literals, so plain pointers stay
// valid. name and parent are compared as Latin-1, caption as UTF-8, so only a caption may hold
// characters beyond Latin-1.
struct ControlSpec {
    const char* name;
    const char* kind;     // a class the control must inherit
    const char* parent;   // the page or group it sits on; "FormTest" for the window itself
    QRect geometry;       // an empty rectangle: place not fixed
    const char* caption;  // nullptr: no caption to check
};

// Tries the three families of widgets that carry a fixed text; QAbstractButton covers push, tool
// and radio buttons alike. Any other widget, such as a line edit or a grid, gives an empty string,
// which the shipped-language test takes as nothing to measure.
QString captionOf(const QWidget* widget)
{
    if (auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (auto* box = qobject_cast<const QGroupBox*>(widget))
        return box->title();
    return {};
}

// The nearest ancestor that has an object name (tab pages sit in an unnamed stack).
QString namedParent(const QWidget* widget)
{
    // Names starting with qt_ are Qt's own and are passed over like missing ones. A page such as
    // TabSplit sits in the tab widget's inner stack, so from there the walk goes on up to
    // PageControl1.
    for (QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget())
        if (!parent->objectName().isEmpty() && !parent->objectName().startsWith(QLatin1String("qt_")))
            return parent->objectName();
    return {};
}

// Places are relative to the direct parent, so controls on a page count from the page's corner.
// The numbers hang together: the picture buttons stand 38 apart (20, 58, 96, 134), which is 32 of
// height and a gap of 6, and they end at 1005 + 32 = 1037, just where the run buttons end, 879 +
// 158. settingsButton ends at 1050 + 32 = 1082 like PageControl1, 17 + 1065. The captions are the
// English ones.
const ControlSpec kControls[] = {
    {"PageControl1", "QTabWidget", "FormTest", {17, 24, 1065, 497}, nullptr},
    {"settingsButton", "QToolButton", "FormTest", {1050, 24, 32, 32}, nullptr},
    {"labelUpdate", "LinkLabel", "FormTest", {697, 5, 381, 17}, "Update Message"},
    {"language_selector", "QComboBox", "FormTest", {}, nullptr},
    {"engine", "QComboBox", "FormTest", {}, nullptr},
    {"StatusBar1", "QStatusBar", "FormTest", {}, nullptr},

    {"SplitStringGrid", "QTableWidget", "TabSplit", {20, 20, 969, 80}, nullptr},
    {"splitBtnAddFile", "QToolButton", "TabSplit", {1005, 20, 32, 32}, nullptr},
    {"splitBtnRemoveFile", "QToolButton", "TabSplit", {1005, 58, 32, 32}, nullptr},
    {"frm_split_method", "QGroupBox", "TabSplit", {}, "Split Method"},
    {"r_split_method1", "QRadioButton", "frm_split_method", {}, "Into files of"},
    {"split_method1_input1", "QLineEdit", "frm_split_method", {}, nullptr},
    {"lbl_split_method1_pages", "QLabel", "frm_split_method", {}, "pages"},
    {"r_split_method2", "QRadioButton", "frm_split_method", {}, "By page Range"},
    {"split_method2_input1", "QLineEdit", "frm_split_method", {}, nullptr},
    {"lbl_split_demo",
     "QLabel",
     "frm_split_method",
     {},
     "Page range separated by comma, semi-colon to separate files. Example: 1-4,6,9-10;5,6;12;20-21,23;"},
    {"r_split_method3", "QRadioButton", "frm_split_method", {}, "Every group of"},
    {"split_method3_input1", "QLineEdit", "frm_split_method", {}, nullptr},
    {"lbl_split_method3_pages", "QLabel", "frm_split_method", {}, "pages, starting with page"},
    {"split_method3_input2", "QLineEdit", "frm_split_method", {}, nullptr},
    {"r_split_method4", "QRadioButton", "frm_split_method", {}, "Each"},
    {"split_method4_input1", "QLineEdit", "frm_split_method", {}, nullptr},
    {"lbl_split_method4_pages", "QLabel", "frm_split_method", {}, "page, starting with page"},
    {"split_method4_input2", "QLineEdit", "frm_split_method", {}, nullptr},
    {"frm_split_dest", "QGroupBox", "TabSplit", {}, "Destination folder and filename settings"},
    {"lbl_split_base_filename", "QLabel", "frm_split_dest", {}, "Base Filename"},
    {"split_base_filename", "QLineEdit", "frm_split_dest", {}, nullptr},
    {"lbl_split_dest_folder", "QLabel", "frm_split_dest", {}, "Destination folder"},
    {"split_dest_source", "QRadioButton", "frm_split_dest", {}, "Use source folder"},
    {"split_dest_other", "QRadioButton", "frm_split_dest", {}, "Select new folder"},
    {"split_destination_folder", "QLineEdit", "frm_split_dest", {}, nullptr},
    {"cmd_split_dest", "QPushButton", "frm_split_dest", {}, "Browse"},
    {"cmd_split_run", "QPushButton", "TabSplit", {879, 397, 158, 36}, "Split this PDF!"},
    {"ProgressBarSplit", "QProgressBar", "TabSplit", {20, 405, 838, 21}, nullptr},

    {"MergeStringGrid", "QTableWidget", "TabMerge", {20, 20, 969, 205}, nullptr},
    {"mergeBtnAddFile", "QToolButton", "TabMerge", {1005, 20, 32, 32}, nullptr},
    {"mergeBtnRemoveFile", "QToolButton", "TabMerge", {1005, 58, 32, 32}, nullptr},
    {"mergeBtnMoveUp", "QToolButton", "TabMerge", {1005, 96, 32, 32}, nullptr},
    {"mergeBtnMoveDown", "QToolButton", "TabMerge", {1005, 134, 32, 32}, nullptr},
    {"merge_output", "QGroupBox", "TabMerge", {}, "Output file options"},
    {"lbl_merge_output_filename", "QLabel", "merge_output", {}, "Output filename"},
    {"merge_destination_filename", "QLineEdit", "merge_output", {}, nullptr},
    {"cmd_merge_dest", "QPushButton", "merge_output", {}, "Browse"},
    {"cmd_merge", "QPushButton", "TabMerge", {879, 397, 158, 36}, "Merge files!"},
    {"ProgressBar2", "QProgressBar", "TabMerge", {}, nullptr},

    {"MixStringGrid", "QTableWidget", "TabMix", {20, 20, 969, 80}, nullptr},
    {"mixBtnAddFile", "QToolButton", "TabMix", {1005, 20, 32, 32}, nullptr},
    {"mixBtnRemoveFile", "QToolButton", "TabMix", {1005, 58, 32, 32}, nullptr},
    {"frm_mix_method", "QGroupBox", "TabMix", {}, "Mix method"},
    {"frm_mix_meth_doc1", "QGroupBox", "frm_mix_method", {}, "Use from first document (base file)"},
    {"r_mix1_method1", "QRadioButton", "frm_mix_meth_doc1", {}, "Every group of"},
    {"mix_doc1_method1_input1", "QLineEdit", "frm_mix_meth_doc1", {}, nullptr},
    {"lbl_mix_doc1_method1", "QLabel", "frm_mix_meth_doc1", {}, "pages, starting with page"},
    {"mix_doc1_method1_input2", "QLineEdit", "frm_mix_meth_doc1", {}, nullptr},
    {"r_mix1_method2", "QRadioButton", "frm_mix_meth_doc1", {}, "Each"},
    {"mix_doc1_method2_input1", "QLineEdit", "frm_mix_meth_doc1", {}, nullptr},
    {"lbl_mix_doc1_method2", "QLabel", "frm_mix_meth_doc1", {}, "page, starting with page"},
    {"mix_doc1_method2_input2", "QLineEdit", "frm_mix_meth_doc1", {}, nullptr},
    {"frm_mix_meth_doc2", "QGroupBox", "frm_mix_method", {}, "Use from second document"},
    {"r_mix2_method1", "QRadioButton", "frm_mix_meth_doc2", {}, "Every group of"},
    {"mix_doc2_method1_input1", "QLineEdit", "frm_mix_meth_doc2", {}, nullptr},
    {"lbl_mix_doc2_method1", "QLabel", "frm_mix_meth_doc2", {}, "pages, starting with page"},
    {"mix_doc2_method1_input2", "QLineEdit", "frm_mix_meth_doc2", {}, nullptr},
    {"r_mix2_method2", "QRadioButton", "frm_mix_meth_doc2", {}, "Each"},
    {"mix_doc2_method2_input1", "QLineEdit", "frm_mix_meth_doc2", {}, nullptr},
    {"lbl_mix_doc2_method2", "QLabel", "frm_mix_meth_doc2", {}, "page, starting with page"},
    {"mix_doc2_method2_input2", "QLineEdit", "frm_mix_meth_doc2", {}, nullptr},
    {"frm_mix_dest", "QGroupBox", "TabMix", {}, "Destination folder and filename settings"},
    {"lbl_mix_base_filename", "QLabel", "frm_mix_dest", {}, "Base Filename"},
    {"mix_base_filename", "QLineEdit", "frm_mix_dest", {}, nullptr},
    {"lbl_mix_dest_folder", "QLabel", "frm_mix_dest", {}, "Destination folder"},
    {"mix_dest_source", "QRadioButton", "frm_mix_dest", {}, "Use source folder"},
    {"mix_dest_other", "QRadioButton", "frm_mix_dest", {}, "Select new folder"},
    {"mix_destination_folder", "QLineEdit", "frm_mix_dest", {}, nullptr},
    {"cmd_mix_dest", "QPushButton", "frm_mix_dest", {}, "Browse"},
    {"cmd_mix_run", "QPushButton", "TabMix", {879, 397, 158, 36}, "Mix files!"},
    {"ProgressBarMix", "QProgressBar", "TabMix", {}, nullptr},

    {"label_app_name", "QLabel", "TabAbout", {}, nullptr},
    {"ab_lb4a", "QLabel", "TabAbout", {}, "Website:"},
    {"link_website", "LinkLabel", "TabAbout", {}, "https://" FOLIOWEAVE_WEB_HOST "/folioweave/"},
    {"ab_lb5a", "QLabel", "TabAbout", {}, "Support:"},
    {"LinkLabel1", "LinkLabel", "TabAbout", {}, "https://" FOLIOWEAVE_WEB_HOST "/folioweave/support/"},
    {"glyphLocked", "QToolButton", "TabAbout", {}, nullptr},
    {"glyphUnlocked", "QToolButton", "TabAbout", {}, nullptr},
};

TEST_F(LayoutTest, EveryNamedControlHasItsKindPlaceAndCaption)
{
    for (const ControlSpec& entry : kControls) {
        SCOPED_TRACE(entry.name);
        // The search covers all levels below the window, so a second control with the same name
        // anywhere fails the count, as does a missing one. The check is fatal because the lines
        // below need found.first(); the rows after a failing one are then not checked.
        const QList<QWidget*> found = form->findChildren<QWidget*>(QString::fromLatin1(entry.name));
        ASSERT_EQ(found.size(), 1) << "one entry of that name";
        const QWidget* widget = found.first();
        // inherits goes by the meta-object and accepts subclasses. A class like LinkLabel matches
        // under its own name only if it declares Q_OBJECT.
        EXPECT_TRUE(widget->inherits(entry.kind)) << widget->metaObject()->className();
        EXPECT_EQ(namedParent(widget), QString::fromLatin1(entry.parent));
        // {} in the table is a rectangle of width and height 0, which counts as empty and skips
        // the check.
        if (!entry.geometry.isEmpty()) {
            EXPECT_EQ(widget->geometry(), entry.geometry);
        }
        if (entry.caption) {
            EXPECT_EQ(captionOf(widget), QString::fromUtf8(entry.caption));
        }
    }
}

TEST_F(LayoutTest, WindowHasAFixedClientAreaWithoutMaximiseButton)
{
    EXPECT_EQ(form->objectName(), QStringLiteral("FormTest"));
    EXPECT_EQ(form->size(), QSize(1100, 575));
    EXPECT_EQ(form->minimumSize(), QSize(1100, 575));
    EXPECT_EQ(form->maximumSize(), QSize(1100, 575));
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    // pointSize is -1 for a font set in pixels, so these checks also demand fonts set in points.
    EXPECT_EQ(form->font().pointSize(), 8);
    EXPECT_EQ(form->PageControl1->font().pointSize(), 10);
    EXPECT_EQ(form->label_app_name->font().pointSize(), 22);
    // Texts on the pages have the 10 points of PageControl1 and not the 8 of the window, also
    // within a group, as lbl_split_demo shows.
    for (QWidget* pageText : std::initializer_list<QWidget*>{form->ab_lb4a, form->link_website, form->LinkLabel1,
                                                             form->cmd_split_run, form->lbl_split_demo})
        EXPECT_EQ(pageText->font().pointSize(), 10) << pageText->objectName().toStdString();
    // QRect::bottom is the last row inside: a window 575 high has rows 0 to 574.
    EXPECT_EQ(form->StatusBar1->geometry().bottom(), 574) << "status bar on the bottom edge";
    EXPECT_EQ(form->StatusBar1->width(), 1100);
}

TEST_F(LayoutTest, PagesComeInOrderWithFixedTabsAndAboutActiveBeforeShowing)
{
    QTabWidget* pages = form->PageControl1;
    ASSERT_EQ(pages->count(), 4);
    const QStringList names{"TabSplit", "TabMerge", "TabMix", "TabAbout"};
    const QStringList texts{"Split", "Merge", "Mix", "About"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pages->widget(i)->objectName(), names[i]);
        EXPECT_EQ(pages->tabText(i), texts[i]);
        // The size is the same for each tab whatever its text; the shipped-language test relies on
        // the 100 when it measures tab texts.
        EXPECT_EQ(pages->tabBar()->tabRect(i).size(), QSize(100, 40));
    }
    EXPECT_EQ(pages->currentWidget(), form->TabAbout);
}

TEST_F(LayoutTest, GridsHaveFiveReadOnlyColumnsAndTheirRowCounts)
{
    // rowCount leaves the header out. With 24 for the header and 24 a row, Split takes 48 and Mix
    // 72 of a grid height of 80, and Merge 24 + 7 * 24 = 192 of 205, so a further Mix or Merge row
    // would not fit.
    const std::pair<QTableWidget*, int> grids[] = {
        {form->SplitStringGrid, 1}, {form->MergeStringGrid, 7}, {form->MixStringGrid, 2}};
    // The widths add up to 933, which leaves 36 of the grid width of 969.
    const int widths[] = {51, 399, 332, 73, 78};
    for (const auto& [grid, rows] : grids) {
        SCOPED_TRACE(grid->objectName().toStdString());
        ASSERT_EQ(grid->columnCount(), 5);
        EXPECT_EQ(grid->rowCount(), rows) << "file rows under the header";
        for (int column = 0; column < 5; ++column)
            EXPECT_EQ(grid->columnWidth(column), widths[column]);
        EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        EXPECT_EQ(grid->verticalHeader()->defaultSectionSize(), 24);
        EXPECT_EQ(grid->horizontalHeader()->height(), 24);
        EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), QStringLiteral("#"));
    }
}

TEST_F(LayoutTest, OptionsStartWithTheirDefaults)
{
    const std::pair<QLineEdit*, const char*> defaults[] = {
        {form->split_method1_input1, "1"},       {form->split_method2_input1, ""},      {form->split_method3_input1, "3"},
        {form->split_method3_input2, "1"},       {form->split_method4_input1, "3"},     {form->split_method4_input2, "1"},
        {form->split_base_filename, "filename"}, {form->split_destination_folder, ""},  {form->mix_doc1_method1_input1, "3"},
        {form->mix_doc1_method1_input2, "1"},    {form->mix_doc1_method2_input1, "3"},  {form->mix_doc1_method2_input2, "1"},
        {form->mix_doc2_method1_input1, "3"},    {form->mix_doc2_method1_input2, "1"},  {form->mix_doc2_method2_input1, "3"},
        {form->mix_doc2_method2_input2, "1"},    {form->mix_base_filename, "filename"}, {form->mix_destination_folder, ""},
        {form->merge_destination_filename, ""},
    };
    for (const auto& [edit, text] : defaults)
        EXPECT_EQ(edit->text(), QString::fromLatin1(text)) << edit->objectName().toStdString();

    EXPECT_TRUE(form->r_split_method1->isChecked());
    EXPECT_TRUE(form->r_mix1_method1->isChecked());
    EXPECT_TRUE(form->r_mix2_method1->isChecked());
    EXPECT_TRUE(form->split_dest_source->isChecked());
    EXPECT_TRUE(form->mix_dest_source->isChecked());
    // Read-only edits refuse typing but still take setText, so a path can get in by code only.
    for (QLineEdit* edit : {form->split_destination_folder, form->mix_destination_folder, form->merge_destination_filename})
        EXPECT_TRUE(edit->isReadOnly()) << edit->objectName().toStdString();
    EXPECT_EQ(form->merge_destination_filename->width(), 680);

    EXPECT_EQ(form->engine->count(), 2);
    EXPECT_EQ(form->engine->itemText(0), QStringLiteral("pdfium"));
    EXPECT_EQ(form->engine->itemText(1), QStringLiteral("pdfsharp"));
    EXPECT_EQ(form->engine->currentText(), QStringLiteral("pdfium"));
    EXPECT_EQ(form->model().engineText, QStringLiteral("pdfium"));
}

TEST_F(LayoutTest, NumberEditsTakeDigitsOnlyAndThePageRangeTakesAnyText)
{
    const char* numberEdits[] = {"split_method1_input1",    "split_method3_input1",    "split_method3_input2",
                                 "split_method4_input1",    "split_method4_input2",    "mix_doc1_method1_input1",
                                 "mix_doc1_method1_input2", "mix_doc1_method2_input1", "mix_doc1_method2_input2",
                                 "mix_doc2_method1_input1", "mix_doc2_method1_input2", "mix_doc2_method2_input1",
                                 "mix_doc2_method2_input2"};
    for (const char* name : numberEdits) {
        SCOPED_TRACE(name);
        // findChild gives null for a missing name and for a control of another class alike, hence
        // the check before the validator is asked.
        auto* edit = form->findChild<QLineEdit*>(QString::fromLatin1(name));
        ASSERT_NE(edit, nullptr);
        ASSERT_NE(edit->validator(), nullptr);
        // One sample each of a sign, a decimal point, a letter, a leading blank and an exponent.
        // Each must be Invalid and not just Intermediate, since a line edit accepts Intermediate
        // text while it is being typed.
        for (const char* bad : {"-1", "1.5", "a", " 2", "1e3"}) {
            QString text = QString::fromLatin1(bad);
            int pos = 0;
            EXPECT_EQ(edit->validator()->validate(text, pos), QValidator::Invalid) << bad;
        }
        // All ten digits in one text: a leading zero is fine, and ten places are not too long.
        QString good = QStringLiteral("0123456789");
        int pos = 0;
        EXPECT_EQ(edit->validator()->validate(good, pos), QValidator::Acceptable);
    }
    // The page range needs commas, hyphens and semicolons, as in 1-4,6;12, so it has no validator.
    EXPECT_EQ(form->split_method2_input1->validator(), nullptr);
}

TEST_F(LayoutTest, HiddenControlsStayHiddenAndTheNoticeIsALinkLikeLabel)
{
    // isHidden and not isVisible: the window is not shown, so isVisible would be false for every
    // control and the test could not fail.
    for (QWidget* widget :
         std::initializer_list<QWidget*>{form->labelUpdate, form->engine, form->glyphLocked, form->glyphUnlocked,
                                         form->ProgressBarSplit, form->ProgressBar2, form->ProgressBarMix})
        EXPECT_TRUE(widget->isHidden()) << widget->objectName().toStdString();
    EXPECT_TRUE(form->labelUpdate->font().underline());
    EXPECT_EQ(form->labelUpdate->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(form->labelUpdate->alignment().testFlag(Qt::AlignRight));
    for (LinkLabel* link : {form->link_website, form->LinkLabel1}) {
        EXPECT_EQ(link->textFormat(), Qt::PlainText);
        EXPECT_TRUE(link->font().underline());
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    }
    EXPECT_TRUE(form->ab_lb4a->alignment().testFlag(Qt::AlignRight));
    EXPECT_TRUE(form->label_app_name->alignment().testFlag(Qt::AlignHCenter));
    for (QProgressBar* bar : {form->ProgressBarSplit, form->ProgressBarMix}) {
        EXPECT_EQ(bar->minimum(), 0);
        EXPECT_EQ(bar->maximum(), 100);
    }
}

// What a user sees, in every shipped language: on every page no two controls side by
// side overlap, every control lies inside its parent, and no caption is wider than
// its control.
class ShippedLanguageLayoutTest : public MainWindowTest, public ::testing::WithParamInterface<std::string> {
protected:
    QString language() const { return QString::fromStdString(GetParam()); }
};

// GoogleTest calls this while it sets up the test list, before a fixture or a window exists, so it
// reads the source tree by a path fixed at build time. A language file added to that folder gets
// its own test without a change here. std::string lets the names serve as parameters and as test
// names.
std::vector<std::string> shippedLanguages()
{
    std::vector<std::string> names;
    for (const QString& name : LanguageFolder::listLanguages(QStringLiteral(FOLIOWEAVE_SOURCE_DIR "/languages/")))
        names.push_back(name.toStdString());
    return names;
}

TEST_P(ShippedLanguageLayoutTest, ControlsNeitherOverlapNorCutTheirCaptions)
{
    IsolatedSettingsStore::write(QStringLiteral("Language"), language());
    createForm();
    // A language that cannot be loaded would fall back to English; without this stop the test
    // would measure the English texts under another name.
    ASSERT_EQ(form->_selected_language, language());
    // Walks down the widget tree. A lambda has no name to call itself by, so it gets itself as the
    // second argument, and the written return type is needed for the call inside its own body.
    const auto checkChildren = [](QWidget* parent, const auto& self) -> void {
        QList<QWidget*> children;
        // Takes the direct children only. Windows, hidden controls, unnamed ones and Qt's own qt_
        // widgets are left out, and with them all that is below them. The walk thus ends at
        // PageControl1, whose pages sit in such an inner stack, and the loop further down has to
        // visit each page.
        for (QObject* object : parent->children())
            if (auto* widget = qobject_cast<QWidget*>(object); widget && !widget->isWindow() && !widget->isHidden()
                                                               && !widget->objectName().isEmpty()
                                                               && !widget->objectName().startsWith(QLatin1String("qt_")))
                children << widget;
        for (int i = 0; i < children.size(); ++i) {
            QWidget* a = children[i];
            SCOPED_TRACE(a->objectName().toStdString());
            if (!parent->inherits("QTabWidget") && parent->objectName() != QLatin1String("StatusBar1")) {
                EXPECT_TRUE(parent->rect().contains(a->geometry())) << "inside " << parent->objectName().toStdString();
            }
            // Starting at i + 1 takes each pair once; the trace names one control and the message
            // the other.
            for (int j = i + 1; j < children.size(); ++j) {
                QWidget* b = children[j];
                // The selector, the padlock and the notice sit in the tab row, in front of the page control.
                if (a->objectName() == QLatin1String("PageControl1") || b->objectName() == QLatin1String("PageControl1"))
                    continue;
                // Neighbours may touch but share no pixel: a button at y 20 with height 32 covers
                // rows 20 to 51, so one at 58 is clear of it.
                EXPECT_FALSE(a->geometry().intersects(b->geometry())) << "overlaps " << b->objectName().toStdString();
            }
            const QString caption = captionOf(a);
            if (!caption.isEmpty()) {
                auto* label = qobject_cast<QLabel*>(a);
                if (label && label->wordWrap()) {
                    // Lays the text out at the label's real width in a height that sets no
                    // practical limit; the result is the height the wrapped lines need.
                    const QRect needed = a->fontMetrics().boundingRect(QRect(0, 0, a->width(), 10000), Qt::TextWordWrap, caption);
                    EXPECT_LE(needed.height(), a->height()) << "wrapped caption cut: " << caption.toStdString();
                } else if (qobject_cast<QGroupBox*>(a)) {
                    EXPECT_LE(a->fontMetrics().horizontalAdvance(caption) + 16, a->width())
                        << "title cut: " << caption.toStdString() << " (width " << a->width() << ")";
                } else {
                    // Room the caption must leave: 24 on a radio button, 12 on a push button, none
                    // elsewhere. A run button 158 wide thus has 146 for its text.
                    const int extra = qobject_cast<QRadioButton*>(a) ? 24 : qobject_cast<QPushButton*>(a) ? 12 : 0;
                    EXPECT_LE(a->fontMetrics().horizontalAdvance(caption) + extra, a->width())
                        << "caption cut: " << caption.toStdString() << " (width " << a->width() << ")";
                }
            }
            // The call lies within the trace scope of this control, so a failure deep inside lists
            // the controls that lead to it.
            self(a, self);
        }
    };
    showForm();  // the pages get their size when the window is laid out
    checkChildren(form.get(), checkChildren);
    QTabBar* tabs = form->PageControl1->tabBar();
    // Tabs are painted by the tab bar and are no widgets, so the walk cannot see them. A tab is
    // 100 wide, which leaves 84 for the text.
    for (int i = 0; i < tabs->count(); ++i)
        EXPECT_LE(tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)) + 16, 100)
            << "tab cut: " << tabs->tabText(i).toStdString();
    const QString shots = qEnvironmentVariable("FOLIOWEAVE_SHOTS_DIR");
    for (QWidget* page : {form->TabSplit, form->TabMerge, form->TabMix, form->TabAbout}) {
        form->PageControl1->setCurrentWidget(page);  // a page is laid out while it is shown
        // Switching the page can leave layout work in the event queue; it has to run before sizes
        // are read.
        QCoreApplication::processEvents();
        checkChildren(page, checkChildren);
        // A developer's look at the pages: FOLIOWEAVE_SHOTS_DIR=<folder> keeps a picture of each.
        if (!shots.isEmpty())
            form->grab().save(shots + QLatin1Char('/') + language() + QLatin1Char('-') + page->objectName()
                              + QStringLiteral(".png"));
    }
}

// The parameter becomes part of the test name, where GoogleTest takes only letters, digits and
// underscores, so a language file with a blank or a hyphen in its name would not work here.
INSTANTIATE_TEST_SUITE_P(Languages, ShippedLanguageLayoutTest, ::testing::ValuesIn(shippedLanguages()),
                         [](const auto& testInfo) { return testInfo.param; });

}  // namespace
