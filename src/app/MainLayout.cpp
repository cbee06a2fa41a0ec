// The main window's layout: every control with its object name (the name language
// files address it by), its built-in English caption, its default and its place.
// Places are absolute, in pixels of a client area of 1100 x 575.

#include "app/Main.h"

#include "FolioweaveBuild.h"
#include "app/ComboWheelFilter.h"
#include "app/FileGrid.h"
#include "app/Glyphs.h"
#include "app/LinkLabel.h"
#include "app/PageControl.h"
#include "app/WindowFit.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStatusBar>
#include <QToolButton>

namespace {

// Creates the window's controls in code, and later shrinks them when the screen is too small.
// buildWindow sets up the frame, has the four page builders fill their pages, then adds the pages
// as tabs and lays the remaining controls over and under the tab area. The page builders rely on
// the small helpers below, which create one control each with name, place and caption, and they
// store the results in the form's members. Those members hold no usable control until buildWindow
// has run, so code that reads options or wires up buttons has to come after it. fitToScreen works
// on the finished window.
constexpr int WindowPointSize = 8;
constexpr int PagePointSize = 10;
constexpr int EditHeight = 26;
constexpr int ButtonHeight = 28;
constexpr int PictureButtonSize = 32;
// The right-hand column of a page ends at x = 1037: the picture buttons (1005 + 32), the run
// button (879 + 158) and the destination group (616 + 421). Moving one of these edges means moving
// the others too.
constexpr int GridButtonX = 1005;
constexpr int RunButtonX = 879, RunButtonY = 397, RunButtonWidth = 158, RunButtonHeight = 36;
// The bar ends at 858, 21 pixels before the run button, and is centred on it: its middle is at
// 415.5, the button's at 415.
constexpr int ProgressX = 20, ProgressY = 405, ProgressWidth = 838, ProgressHeight = 21;
constexpr int StatusBarHeight = 22;
constexpr int BrowseWidth = 100;
// The destination group of the Split and Mix pages, right of the options.
constexpr int DestGroupX = 616, DestGroupWidth = 421;

// "Segoe UI" where it is installed, otherwise the desktop's own font.
QFont formFont(int pointSize)
{
    // Starting from the application's font keeps the desktop's own family when the test below
    // fails. Asking for a family that is not installed would leave the choice of a substitute to
    // Qt.
    QFont font = QApplication::font();
    if (QFontDatabase::families().contains(QStringLiteral("Segoe UI")))
        font.setFamily(QStringLiteral("Segoe UI"));
    font.setPointSize(pointSize);
    return font;
}

// Gives a new control its object name and its place, which is relative to its parent, not to the
// window. It returns the control in its own type, so the result can go straight into a typed
// member without a cast.
template <typename W>
W* place(W* widget, const QString& name, const QRect& geometry)
{
    widget->setObjectName(name);
    widget->setGeometry(geometry);
    return widget;
}

// The parent owns the label, as with the other helpers that take one.
QLabel* label(QWidget* parent, const QString& name, const QString& text, const QRect& geometry,
              Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* widget = place(new QLabel(parent), name, geometry);
    // By default QLabel guesses whether a text is rich text. Fixing the format shows a caption
    // with "<" or "&lt;" in it literally, including one set later on the same label.
    widget->setTextFormat(Qt::PlainText);
    widget->setText(text);
    widget->setAlignment(alignment);
    return widget;
}

// Qt makes option buttons with the same parent exclude each other, so the parent passed here
// decides which buttons form one choice. Two independent choices need two parents, such as two
// group boxes.
QRadioButton* radio(QWidget* parent, const QString& name, const QString& text, const QRect& geometry)
{
    auto* widget = place(new QRadioButton(parent), name, geometry);
    widget->setText(text);
    return widget;
}

QPushButton* button(QWidget* parent, const QString& name, const QString& text, const QRect& geometry)
{
    auto* widget = place(new QPushButton(parent), name, geometry);
    widget->setText(text);
    return widget;
}

QGroupBox* group(QWidget* parent, const QString& name, const QString& title, const QRect& geometry)
{
    auto* widget = place(new QGroupBox(parent), name, geometry);
    widget->setTitle(title);
    return widget;
}

// Used directly for free text such as file names and page ranges, and as the base of digitsEdit
// and readOnlyEdit, which therefore refuse drops as well.
QLineEdit* edit(QWidget* parent, const QString& name, const QString& text, const QRect& geometry)
{
    auto* widget = place(new QLineEdit(parent), name, geometry);
    widget->setText(text);
    // Files dropped on an edit belong to the window, not into the edit's text.
    widget->setAcceptDrops(false);
    return widget;
}

// An edit that takes decimal digits only, so its value is a whole number of 0 or more, or empty.
QLineEdit* digitsEdit(QWidget* parent, const QString& name, const QString& text, const QRect& geometry)
{
    auto* widget = edit(parent, name, text, geometry);
    // The validator has to match the whole text, so one stray character is enough for a keystroke
    // or paste to be refused. It does not check texts set by the program with setText, and the
    // pattern sets no upper limit: 99999999999 is accepted. The edit is the validator's parent and
    // deletes it.
    widget->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), widget));
    // A hint for on-screen keyboards; the validator does the actual restricting.
    widget->setInputMethodHints(Qt::ImhDigitsOnly);
    return widget;
}

// A read-only edit in the menu colour, filled by the program.
QLineEdit* readOnlyEdit(QWidget* parent, const QString& name, const QRect& geometry)
{
    auto* widget = edit(parent, name, QString(), geometry);
    // Blocks typing but not setText, and the text can still be selected and copied.
    widget->setReadOnly(true);
    QPalette palette = widget->palette();
    // The palette is a copy, so the change takes effect with setPalette. The text area gets the
    // background colour of the window around it, which tells the user that the field is not for
    // typing.
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    widget->setPalette(palette);
    return widget;
}

// The button is a fixed 32-pixel square, so callers pass just its top left corner. The 24-pixel
// icon leaves 4 pixels on each side.
QToolButton* pictureButton(QWidget* parent, const QString& name, const QIcon& icon, const QPoint& at)
{
    auto* widget = place(new QToolButton(parent), name, QRect(at, QSize(PictureButtonSize, PictureButtonSize)));
    widget->setIcon(icon);
    widget->setIconSize(QSize(24, 24));
    widget->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return widget;
}

// The range of 0 to 100 lets FormJobHost pass a job's percentage straight to setValue.
QProgressBar* progressBar(QWidget* parent, const QString& name, const QRect& geometry)
{
    auto* widget = place(new QProgressBar(parent), name, geometry);
    widget->setRange(0, 100);
    widget->setValue(0);
    widget->setTextVisible(false);
    // An explicit hide is needed: a child without it would appear together with its page.
    // FormJobHost shows the bar during a job, and its destructor tests the same hidden state to
    // see whether a bar was left behind.
    widget->hide();
    return widget;
}

// A page starts without a parent. addTab in buildWindow makes the tab control its owner, so a page
// that is built but not added would have no owner.
QWidget* page(const QString& name)
{
    auto* widget = new QWidget;
    widget->setObjectName(name);
    return widget;
}

}  // namespace

// The order of steps matters in three places: pages are built before they are added, the current
// tab is chosen after they are added, and the controls that overlap the tab control are created
// after it.
void TFormTest::buildWindow()
{
    setObjectName(QStringLiteral("FormTest"));
    // Fixed single border, system menu, minimise button, no maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // Equal minimum and maximum size, needed because the controls sit at absolute places and no
    // layout would move them. fitToScreen sets a new fixed size when it scales.
    setFixedSize(ClientWidth, ClientHeight);
    // Children inherit this font unless they set their own, as PageControl1 does below.
    setFont(formFont(WindowPointSize));
    setWindowIcon(Glyphs::windowIcon());

    PageControl1 = place(new PageControl(QSize(100, 40), this), QStringLiteral("PageControl1"), QRect(17, 24, 1065, 497));
    // The pages and their controls inherit this larger size from the tab control, while the status
    // bar and the top strip keep the window's 8 points.
    PageControl1->setFont(formFont(PagePointSize));
    PageControl1->setDocumentMode(false);
    PageControl1->setElideMode(Qt::ElideRight);  // a caption longer than its tab ends in "..."
    // The builders fill TabSplit, TabMerge, TabMix and TabAbout, so they must run before the
    // addTab calls that read these members.
    buildSplitPage();
    buildMergePage();
    buildMixPage();
    buildAboutPage();
    PageControl1->addTab(TabSplit, QStringLiteral("Split"));
    PageControl1->addTab(TabMerge, QStringLiteral("Merge"));
    PageControl1->addTab(TabMix, QStringLiteral("Mix"));
    PageControl1->addTab(TabAbout, QStringLiteral("About"));
    // QTabWidget makes the first page added current, which would be Split. This call overrides
    // that and has to follow addTab, since a widget that is not yet a page cannot be made current.
    PageControl1->setCurrentWidget(TabAbout);  // the page active at design time

    // The top strip, in front of the tab row.
    labelUpdate = place(new LinkLabel(this), QStringLiteral("labelUpdate"), QRect(697, 5, 381, 17));
    labelUpdate->setText(QStringLiteral("Update Message"));
    labelUpdate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Hidden from the start, so the built-in caption is not seen until the label is shown on
    // purpose.
    labelUpdate->hide();

    // Its place overlaps the tab control, which starts at the same y of 24. Qt stacks a later
    // sibling above an earlier one, so creating it before PageControl1 would put it behind the
    // tabs and out of reach of the mouse.
    language_selector = place(new QComboBox(this), QStringLiteral("language_selector"), QRect(892, 24, 152, 26));
    language_selector->setEditable(false);
    new ComboWheelFilter(language_selector);

    // Ends at x = 1082 (1050 + 32), the right edge of the tab control (17 + 1065). The open
    // padlock is the starting picture, the same one that glyphUnlocked holds.
    settingsButton = pictureButton(this, QStringLiteral("settingsButton"), Glyphs::lockOpen(), QPoint(1050, 24));

    engine = place(new QComboBox(this), QStringLiteral("engine"), QRect(17, 530, 100, 24));
    engine->addItems({QStringLiteral("pdfium"), QStringLiteral("pdfsharp")});
    // Selects "pdfium", the first item. As the box is hidden, the user cannot change the choice.
    engine->setCurrentIndex(0);
    engine->hide();

    // Placed by hand at the bottom edge: with a client height of 575 it starts at 575 - 22 = 553,
    // below the tab control, which ends at 521.
    StatusBar1 = place(new QStatusBar(this), QStringLiteral("StatusBar1"),
                       QRect(0, ClientHeight - StatusBarHeight, ClientWidth, StatusBarHeight));
    StatusBar1->setSizeGripEnabled(false);
    auto* panel = new QLabel(StatusBar1);
    panel->setObjectName(QStringLiteral("StatusBar1Panel0"));
    panel->setTextFormat(Qt::PlainText);
    // The stretch of 1 gives the panel the free width of the bar, so a long text is not squeezed
    // to the label's own size.
    StatusBar1->addWidget(panel, 1);

    // Centred on the screen it opens on.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // The available area leaves out space taken by a task bar or dock.
        const QRect available = screen->availableGeometry();
        // For an area of 1920 x 1040 at the origin, the centre is (959, 519) and the window goes
        // to (409, 232). The frame is not counted here; fitToScreen does count it.
        move(available.center() - QPoint(ClientWidth / 2, ClientHeight / 2));
    }
}

// The controls are split between two group boxes, which also keeps the choice of split method
// separate from the choice of destination folder. splitOptions reads the first box when a job
// starts from the page; runSplitWithStartupSettings passes a default SplitOptions instead, so
// defaults changed here do not reach it.
void TFormTest::buildSplitPage()
{
    TabSplit = page(QStringLiteral("TabSplit"));
    QWidget* p = TabSplit;
    SplitStringGrid = FileGrid::create(p, QStringLiteral("SplitStringGrid"), ShellModel::SplitGridRowCount - 1);
    SplitStringGrid->setGeometry(20, 20, 969, 80);
    splitBtnAddFile = pictureButton(p, QStringLiteral("splitBtnAddFile"), Glyphs::add(), QPoint(GridButtonX, 20));
    splitBtnRemoveFile = pictureButton(p, QStringLiteral("splitBtnRemoveFile"), Glyphs::remove(), QPoint(GridButtonX, 58));

    // Columns of a rule row: option button, number, label, number.
    constexpr int RuleX = 16, RuleWidth = 190, Number1X = 210, NumberWidth = 56, TextX = 274, TextWidth = 232, Number2X = 512;
    frm_split_method = group(p, QStringLiteral("frm_split_method"), QStringLiteral("Split Method"), QRect(20, 112, 584, 275));
    QWidget* g = frm_split_method;
    r_split_method1 =
        radio(g, QStringLiteral("r_split_method1"), QStringLiteral("Into files of"), QRect(RuleX, 30, RuleWidth, 24));
    // Placed one pixel higher than its option button because it is two pixels taller: 29 + 13 and
    // 30 + 12 both give a middle of 42.
    split_method1_input1 =
        digitsEdit(g, QStringLiteral("split_method1_input1"), QStringLiteral("1"), QRect(Number1X, 29, NumberWidth, EditHeight));
    lbl_split_method1_pages =
        label(g, QStringLiteral("lbl_split_method1_pages"), QStringLiteral("pages"), QRect(TextX, 30, TextWidth, 24));
    r_split_method2 =
        radio(g, QStringLiteral("r_split_method2"), QStringLiteral("By page Range"), QRect(RuleX, 72, RuleWidth, 24));
    // A plain edit, since ranges need commas, hyphens and semicolons that digitsEdit would refuse.
    // Its width is 512 + 56 - 210 = 358, so it ends at 568, level with the second number column.
    split_method2_input1 = edit(g, QStringLiteral("split_method2_input1"), QString(),
                                QRect(Number1X, 71, Number2X + NumberWidth - Number1X, EditHeight));
    lbl_split_demo = label(g, QStringLiteral("lbl_split_demo"),
                           QStringLiteral("Page range separated by comma, semi-colon to separate files. "
                                          "Example: 1-4,6,9-10;5,6;12;20-21,23;"),
                           QRect(38, 102, 530, 48), Qt::AlignLeft | Qt::AlignTop);
    // Wrapping lets the example use the 48 pixels of height. Its text names four files: pages 1-4,
    // 6 and 9-10; pages 5 and 6; page 12; pages 20-21 and 23.
    lbl_split_demo->setWordWrap(true);
    r_split_method3 =
        radio(g, QStringLiteral("r_split_method3"), QStringLiteral("Every group of"), QRect(RuleX, 160, RuleWidth, 24));
    split_method3_input1 =
        digitsEdit(g, QStringLiteral("split_method3_input1"), QStringLiteral("3"), QRect(Number1X, 159, NumberWidth, EditHeight));
    lbl_split_method3_pages = label(g, QStringLiteral("lbl_split_method3_pages"), QStringLiteral("pages, starting with page"),
                                    QRect(TextX, 160, TextWidth, 24));
    split_method3_input2 =
        digitsEdit(g, QStringLiteral("split_method3_input2"), QStringLiteral("1"), QRect(Number2X, 159, NumberWidth, EditHeight));
    r_split_method4 = radio(g, QStringLiteral("r_split_method4"), QStringLiteral("Each"), QRect(RuleX, 202, RuleWidth, 24));
    split_method4_input1 =
        digitsEdit(g, QStringLiteral("split_method4_input1"), QStringLiteral("3"), QRect(Number1X, 201, NumberWidth, EditHeight));
    lbl_split_method4_pages = label(g, QStringLiteral("lbl_split_method4_pages"), QStringLiteral("page, starting with page"),
                                    QRect(TextX, 202, TextWidth, 24));
    split_method4_input2 =
        digitsEdit(g, QStringLiteral("split_method4_input2"), QStringLiteral("1"), QRect(Number2X, 201, NumberWidth, EditHeight));
    // Checking one button clears the others in the box. splitOptions tests methods 4, 3 and 2 in
    // turn and takes 1 when none of them is checked.
    r_split_method1->setChecked(true);

    frm_split_dest = group(p, QStringLiteral("frm_split_dest"), QStringLiteral("Destination folder and filename settings"),
                           QRect(DestGroupX, 112, DestGroupWidth, 275));
    // From here on g is the destination box. Controls created above this line belong to the method
    // box, and their coordinates count from its corner.
    g = frm_split_dest;
    lbl_split_base_filename =
        label(g, QStringLiteral("lbl_split_base_filename"), QStringLiteral("Base Filename"), QRect(16, 30, 389, 24));
    split_base_filename =
        edit(g, QStringLiteral("split_base_filename"), QStringLiteral("filename"), QRect(16, 56, 389, EditHeight));
    lbl_split_dest_folder =
        label(g, QStringLiteral("lbl_split_dest_folder"), QStringLiteral("Destination folder"), QRect(16, 100, 389, 24));
    split_dest_source =
        radio(g, QStringLiteral("split_dest_source"), QStringLiteral("Use source folder"), QRect(16, 126, 190, 24));
    split_dest_other =
        radio(g, QStringLiteral("split_dest_other"), QStringLiteral("Select new folder"), QRect(210, 126, 195, 24));
    split_dest_source->setChecked(true);
    // Starts empty, and cmd_split_runClick refuses to start a job while it is empty, so it has to
    // be filled before the run button does anything.
    split_destination_folder = readOnlyEdit(g, QStringLiteral("split_destination_folder"), QRect(16, 160, 280, EditHeight));
    cmd_split_dest =
        button(g, QStringLiteral("cmd_split_dest"), QStringLiteral("Browse"), QRect(305, 159, BrowseWidth, ButtonHeight));

    cmd_split_run = button(p, QStringLiteral("cmd_split_run"), QStringLiteral("Split this PDF!"),
                           QRect(RunButtonX, RunButtonY, RunButtonWidth, RunButtonHeight));
    ProgressBarSplit =
        progressBar(p, QStringLiteral("ProgressBarSplit"), QRect(ProgressX, ProgressY, ProgressWidth, ProgressHeight));
}

// Has no option buttons: the page consists of the list, the buttons that edit and reorder it, and
// one output file name.
void TFormTest::buildMergePage()
{
    TabMerge = page(QStringLiteral("TabMerge"));
    QWidget* p = TabMerge;
    // The row count is read from the model once, while the page is built, so the model needs its
    // value before buildWindow runs.
    MergeStringGrid =
        FileGrid::create(p, QStringLiteral("MergeStringGrid"), model_.mergeGridRowCount - 1, FileGrid::Highlight::FileRowsOnly);
    MergeStringGrid->setGeometry(20, 20, 969, 205);
    // The four buttons are 38 pixels apart, 32 for the button and 6 for the gap, and end at 166,
    // within the height of the grid.
    mergeBtnAddFile = pictureButton(p, QStringLiteral("mergeBtnAddFile"), Glyphs::add(), QPoint(GridButtonX, 20));
    mergeBtnRemoveFile = pictureButton(p, QStringLiteral("mergeBtnRemoveFile"), Glyphs::remove(), QPoint(GridButtonX, 58));
    mergeBtnMoveUp = pictureButton(p, QStringLiteral("mergeBtnMoveUp"), Glyphs::moveUp(), QPoint(GridButtonX, 96));
    mergeBtnMoveDown = pictureButton(p, QStringLiteral("mergeBtnMoveDown"), Glyphs::moveDown(), QPoint(GridButtonX, 134));

    merge_output = group(p, QStringLiteral("merge_output"), QStringLiteral("Output file options"), QRect(20, 245, 1017, 90));
    QWidget* g = merge_output;
    lbl_merge_output_filename =
        label(g, QStringLiteral("lbl_merge_output_filename"), QStringLiteral("Output filename"), QRect(16, 40, 200, 24));
    merge_destination_filename = readOnlyEdit(g, QStringLiteral("merge_destination_filename"), QRect(220, 39, 680, EditHeight));
    cmd_merge_dest =
        button(g, QStringLiteral("cmd_merge_dest"), QStringLiteral("Browse"), QRect(908, 38, BrowseWidth, ButtonHeight));

    cmd_merge = button(p, QStringLiteral("cmd_merge"), QStringLiteral("Merge files!"),
                       QRect(RunButtonX, RunButtonY, RunButtonWidth, RunButtonHeight));
    ProgressBar2 = progressBar(p, QStringLiteral("ProgressBar2"), QRect(ProgressX, ProgressY, ProgressWidth, ProgressHeight));
}

// Both documents offer the same controls, so one local function builds each set and stores it
// through references to the form's members. The destination box repeats the one on the Split page.
void TFormTest::buildMixPage()
{
    TabMix = page(QStringLiteral("TabMix"));
    QWidget* p = TabMix;
    MixStringGrid =
        FileGrid::create(p, QStringLiteral("MixStringGrid"), ShellModel::MixGridRowCount - 1, FileGrid::Highlight::FileRowsOnly);
    MixStringGrid->setGeometry(20, 20, 969, 80);
    mixBtnAddFile = pictureButton(p, QStringLiteral("mixBtnAddFile"), Glyphs::add(), QPoint(GridButtonX, 20));
    mixBtnRemoveFile = pictureButton(p, QStringLiteral("mixBtnRemoveFile"), Glyphs::remove(), QPoint(GridButtonX, 58));

    frm_mix_method = group(p, QStringLiteral("frm_mix_method"), QStringLiteral("Mix method"), QRect(20, 112, 584, 275));

    // One sub-group per document: "Every group of" N "pages, starting with page" S, or "Each".
    struct RuleControls {
        // References to the form's pointers, so assigning through them fills the members
        // themselves; plain pointers would change just a copy. The fields are filled by position,
        // and neighbours share a type: swapping eachSize and eachStart in a list below would still
        // compile and would exchange the two values in mixOptions.
        QGroupBox*& box;
        QRadioButton*& groupRule;
        QRadioButton*& eachRule;
        QLineEdit*& groupSize;
        QLineEdit*& groupStart;
        QLineEdit*& eachSize;
        QLineEdit*& eachStart;
        QLabel*& groupLabel;
        QLabel*& eachLabel;
    };
    // The document number goes into the object names: 2 gives "frm_mix_meth_doc2",
    // "r_mix2_method1" and "mix_doc2_method1_input1". Changing a pattern here renames the controls
    // of both documents.
    const auto buildDocument = [](QWidget* parent, int document, const QString& title, int y, RuleControls c) {
        const QString doc = QString::number(document);
        // The box comes first because the other controls take it as parent. A box for each
        // document also keeps the two pairs of option buttons independent, so choosing "Each" for
        // one leaves the other alone.
        c.box = group(parent, QStringLiteral("frm_mix_meth_doc") + doc, title, QRect(12, y, 560, 116));
        QWidget* g = c.box;
        // Columns: option button, number, label, number.
        constexpr int RuleX = 14, RuleWidth = 150, Number1X = 168, NumberWidth = 56, TextX = 232, TextWidth = 232, Number2X = 472;
        c.groupRule = radio(g, QStringLiteral("r_mix%1_method1").arg(doc), QStringLiteral("Every group of"),
                            QRect(RuleX, 32, RuleWidth, 24));
        c.groupSize = digitsEdit(g, QStringLiteral("mix_doc%1_method1_input1").arg(doc), QStringLiteral("3"),
                                 QRect(Number1X, 31, NumberWidth, EditHeight));
        c.groupLabel = label(g, QStringLiteral("lbl_mix_doc%1_method1").arg(doc), QStringLiteral("pages, starting with page"),
                             QRect(TextX, 32, TextWidth, 24));
        c.groupStart = digitsEdit(g, QStringLiteral("mix_doc%1_method1_input2").arg(doc), QStringLiteral("1"),
                                  QRect(Number2X, 31, NumberWidth, EditHeight));
        c.eachRule =
            radio(g, QStringLiteral("r_mix%1_method2").arg(doc), QStringLiteral("Each"), QRect(RuleX, 72, RuleWidth, 24));
        c.eachSize = digitsEdit(g, QStringLiteral("mix_doc%1_method2_input1").arg(doc), QStringLiteral("3"),
                                QRect(Number1X, 71, NumberWidth, EditHeight));
        c.eachLabel = label(g, QStringLiteral("lbl_mix_doc%1_method2").arg(doc), QStringLiteral("page, starting with page"),
                            QRect(TextX, 72, TextWidth, 24));
        c.eachStart = digitsEdit(g, QStringLiteral("mix_doc%1_method2_input2").arg(doc), QStringLiteral("1"),
                                 QRect(Number2X, 71, NumberWidth, EditHeight));
        // mixOptions looks just at the "Each" button, so grouping is what applies whenever that
        // one is not checked.
        c.groupRule->setChecked(true);
    };
    // The boxes are 116 high: the first covers 26 to 142, the second 148 to 264, which leaves 11
    // pixels below it in the outer group of 275.
    buildDocument(frm_mix_method, 1, QStringLiteral("Use from first document (base file)"), 26,
                  {frm_mix_meth_doc1, r_mix1_method1, r_mix1_method2, mix_doc1_method1_input1, mix_doc1_method1_input2,
                   mix_doc1_method2_input1, mix_doc1_method2_input2, lbl_mix_doc1_method1, lbl_mix_doc1_method2});
    buildDocument(frm_mix_method, 2, QStringLiteral("Use from second document"), 148,
                  {frm_mix_meth_doc2, r_mix2_method1, r_mix2_method2, mix_doc2_method1_input1, mix_doc2_method1_input2,
                   mix_doc2_method2_input1, mix_doc2_method2_input2, lbl_mix_doc2_method1, lbl_mix_doc2_method2});

    frm_mix_dest = group(p, QStringLiteral("frm_mix_dest"), QStringLiteral("Destination folder and filename settings"),
                         QRect(DestGroupX, 112, DestGroupWidth, 275));
    QWidget* g = frm_mix_dest;
    lbl_mix_base_filename =
        label(g, QStringLiteral("lbl_mix_base_filename"), QStringLiteral("Base Filename"), QRect(16, 30, 389, 24));
    mix_base_filename = edit(g, QStringLiteral("mix_base_filename"), QStringLiteral("filename"), QRect(16, 56, 389, EditHeight));
    lbl_mix_dest_folder =
        label(g, QStringLiteral("lbl_mix_dest_folder"), QStringLiteral("Destination folder"), QRect(16, 100, 389, 24));
    mix_dest_source = radio(g, QStringLiteral("mix_dest_source"), QStringLiteral("Use source folder"), QRect(16, 126, 190, 24));
    mix_dest_other = radio(g, QStringLiteral("mix_dest_other"), QStringLiteral("Select new folder"), QRect(210, 126, 195, 24));
    mix_dest_source->setChecked(true);
    // As on the Split page, an empty folder stops the run button: cmd_mix_runClick shows a message
    // instead of starting the job.
    mix_destination_folder = readOnlyEdit(g, QStringLiteral("mix_destination_folder"), QRect(16, 160, 280, EditHeight));
    cmd_mix_dest =
        button(g, QStringLiteral("cmd_mix_dest"), QStringLiteral("Browse"), QRect(305, 159, BrowseWidth, ButtonHeight));

    cmd_mix_run = button(p, QStringLiteral("cmd_mix_run"), QStringLiteral("Mix files!"),
                         QRect(RunButtonX, RunButtonY, RunButtonWidth, RunButtonHeight));
    ProgressBarMix = progressBar(p, QStringLiteral("ProgressBarMix"), QRect(ProgressX, ProgressY, ProgressWidth, ProgressHeight));
}

// Captions are right-aligned and end at x = 420, links start at 430, so each pair reads as one
// line around a fixed gap.
void TFormTest::buildAboutPage()
{
    TabAbout = page(QStringLiteral("TabAbout"));
    QWidget* p = TabAbout;
    constexpr int PageWidth = 1057;

    label_app_name =
        label(p, QStringLiteral("label_app_name"), QStringLiteral("Folioweave"), QRect(0, 60, PageWidth, 56), Qt::AlignCenter);
    QFont large;  // only the size is set: the family comes from the page
    large.setPointSize(22);
    label_app_name->setFont(large);

    // The pieces are joined while compiling, so FOLIOWEAVE_WEB_HOST must be a string literal, not
    // a variable. The space before it is required: without it the name would be read as a suffix
    // of the literal. The final slash lets "support/" be appended below.
    const QString site = QStringLiteral("https://" FOLIOWEAVE_WEB_HOST "/folioweave/");
    ab_lb4a = label(p, QStringLiteral("ab_lb4a"), QStringLiteral("Website:"), QRect(0, 170, 420, 26),
                    Qt::AlignRight | Qt::AlignVCenter);
    link_website = place(new LinkLabel(p), QStringLiteral("link_website"), QRect(430, 170, 600, 26));
    link_website->setText(site);
    link_website->setAddress(site);
    ab_lb5a = label(p, QStringLiteral("ab_lb5a"), QStringLiteral("Support:"), QRect(0, 204, 420, 26),
                    Qt::AlignRight | Qt::AlignVCenter);
    LinkLabel1 = place(new LinkLabel(p), QStringLiteral("LinkLabel1"), QRect(430, 204, 600, 26));
    LinkLabel1->setText(site + QStringLiteral("support/"));
    LinkLabel1->setAddress(site + QStringLiteral("support/"));

    // Hidden holders of the padlock pictures of settingsButton: closed, open, and with a
    // warning mark for a stored password that cannot be read back.
    glyphLocked = pictureButton(p, QStringLiteral("glyphLocked"), Glyphs::lockClosed(), QPoint(20, 400));
    // Hidden explicitly, so that showing the About page does not show the holder with it.
    glyphLocked->hide();
    glyphUnlocked = pictureButton(p, QStringLiteral("glyphUnlocked"), Glyphs::lockOpen(), QPoint(60, 400));
    glyphUnlocked->hide();
    glyphPasswordTrouble = pictureButton(p, QStringLiteral("glyphPasswordTrouble"), Glyphs::lockWarning(), QPoint(100, 400));
    glyphPasswordTrouble->hide();
}

// Fits the finished window into the given area and moves it there, replacing the position set by
// buildWindow. The fit starts from the current size, so the controls must already exist.
void TFormTest::fitToScreen(const QRect& available)
{
    const QMargins frame = WindowFit::expectedFrame(*this);
    const WindowFit::Fit fit = WindowFit::fit(size(), frame, available);
    // At a scale of exactly 1.0, fonts, controls and size stay untouched and the window is just
    // moved.
    if (fit.scale != 1.0) {
        QFont smaller = font();
        // Fractional sizes are kept: 8 points at a scale of 0.7 become 5.6. The font was set in
        // points by formFont, so pointSizeF has a real value to multiply.
        smaller.setPointSizeF(smaller.pointSizeF() * fit.scale);
        // Reaches children that inherit the window's point size. PageControl1 and the name on the
        // About page have sizes of their own, which this call does not change.
        setFont(smaller);
        WindowFit::scaleControls(*this, fit.scale);
        // Replaces the fixed size set in buildWindow, which would otherwise hold the window at its
        // full size.
        setFixedSize(fit.client.size());
    }
    // A window's position is that of its frame.
    move(fit.client.topLeft() - QPoint(frame.left(), frame.top()));
}
