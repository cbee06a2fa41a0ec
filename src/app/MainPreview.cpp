// TFormTest: the preview buttons and the preview window. A double-click on a
// listed file shows its pages; the plan shows what the page's job will write and
// follows every change of its rule, its numbers and its list.

#include "app/Main.h"
#include "app/PagePreview.h"
#include "jobs/PlannedOutputs.h"
#include "localisation/OwnTexts.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

namespace {

QPushButton* previewButton(QWidget* parent, const QString& name, const QRect& geometry)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    return button;
}

// Returns the model's own list, not a copy, so later edits are seen through it. A kind other than
// Split or Merge lands on the mix list.
TFileList& listOf(ShellModel& model, FileListKind kind)
{
    return kind == FileListKind::Split ? model._split_list : kind == FileListKind::Merge ? model._merge_list : model._mix_list;
}

// The path is column 2 joined to column 1 with no separator added, so the folder text has to end
// in one: "C:/in/" and "a.pdf" give "C:/in/a.pdf". PageSource::of looks at the file on disk, so
// the result also carries the file's state at this moment.
PageSource sourceOfRow(const TFileList& list, int row)
{
    return PageSource::of(list.cell(2, row) + list.cell(1, row), list.cell(4, row));
}

}  // namespace

// Needs the group boxes, grids, edits and radio buttons to exist already, because the connections
// take their pointers. The buttons get no text here; applyPreviewTexts sets it and uses these
// pointers, so this has to run before the first applyLanguage.
void TFormTest::buildPreviewControls()
{
    // In the free room under the destination settings, and under Merge's output group.
    splitBtnShowPages = previewButton(frm_split_dest, QStringLiteral("splitBtnShowPages"), QRect(16, 200, 389, 28));
    splitBtnShowPlan = previewButton(frm_split_dest, QStringLiteral("splitBtnShowPlan"), QRect(16, 236, 389, 28));
    mixBtnShowPages = previewButton(frm_mix_dest, QStringLiteral("mixBtnShowPages"), QRect(16, 200, 389, 28));
    mixBtnShowPlan = previewButton(frm_mix_dest, QStringLiteral("mixBtnShowPlan"), QRect(16, 236, 389, 28));
    mergeBtnShowPages = previewButton(TabMerge, QStringLiteral("mergeBtnShowPages"), QRect(20, 350, 400, 28));
    mergeBtnShowPlan = previewButton(TabMerge, QStringLiteral("mergeBtnShowPlan"), QRect(430, 350, 400, 28));

    // The -1 asks showPagesOfRow for the row selected at the time of the click, not at the time of
    // connecting.
    const auto pages = [this](QPushButton* button, FileListKind kind) {
        connect(button, &QPushButton::clicked, this, [this, kind] { showPagesOfRow(kind, -1); });
    };
    pages(splitBtnShowPages, FileListKind::Split);
    pages(mergeBtnShowPages, FileListKind::Merge);
    pages(mixBtnShowPages, FileListKind::Mix);
    connect(splitBtnShowPlan, &QPushButton::clicked, this, [this] { showPlan(FileListKind::Split); });
    connect(mergeBtnShowPlan, &QPushButton::clicked, this, [this] { showPlan(FileListKind::Merge); });
    connect(mixBtnShowPlan, &QPushButton::clicked, this, [this] { showPlan(FileListKind::Mix); });

    // Grid rows count from 0 and list rows from 1, so a double-click on grid row 0 opens list row
    // 1.
    for (auto [target, kind] : {std::pair{SplitStringGrid, FileListKind::Split}, std::pair{MergeStringGrid, FileListKind::Merge},
                                std::pair{MixStringGrid, FileListKind::Mix}})
        connect(target, &QTableWidget::cellDoubleClicked, this, [this, kind](int row, int) { showPagesOfRow(kind, row + 1); });

    // Every control a plan reads.
    for (QLineEdit* edit : {split_method1_input1, split_method2_input1, split_method3_input1, split_method3_input2,
                            split_method4_input1, split_method4_input2, split_base_filename, mix_doc1_method1_input1,
                            mix_doc1_method1_input2, mix_doc1_method2_input1, mix_doc1_method2_input2, mix_doc2_method1_input1,
                            mix_doc2_method1_input2, mix_doc2_method2_input1, mix_doc2_method2_input2, mix_base_filename,
                            split_destination_folder, mix_destination_folder, merge_destination_filename})
        connect(edit, &QLineEdit::textChanged, this, [this] { refreshPlan(); });
    // A switch of rule toggles two buttons, the one going on and the one going off, so one click
    // can rebuild the plan twice. That does no harm, since a rebuild starts from what the controls
    // hold at that time.
    for (QRadioButton* rule : {r_split_method1, r_split_method2, r_split_method3, r_split_method4, r_mix1_method1, r_mix1_method2,
                               r_mix2_method1, r_mix2_method2, split_dest_source, mix_dest_source})
        connect(rule, &QRadioButton::toggled, this, [this] { refreshPlan(); });
}

// Called from applyLanguage once the new texts are loaded, so that an open preview changes
// language along with the buttons.
void TFormTest::applyPreviewTexts()
{
    const auto describe = [this](QPushButton* button, const QString& key) {
        const QString text = ownText(key);
        button->setText(text);
        button->setAccessibleName(text);
    };
    for (QPushButton* button : {splitBtnShowPages, mergeBtnShowPages, mixBtnShowPages})
        describe(button, OwnTexts::TipShowPages);
    for (QPushButton* button : {splitBtnShowPlan, mergeBtnShowPlan, mixBtnShowPlan})
        describe(button, OwnTexts::TipShowPlan);
    // A plan's output titles and messages are finished texts, so the whole plan is built again.
    // For the pages of one file the window title is enough.
    if (preview_ && preview_->isVisible()) {
        if (previewShowsPlan_)
            refreshPlan();
        else
            preview_->retranslate();
    }
}

// The window is made at its first use and then kept, with its picture cache and renderer, until
// the form that owns it goes. It is not modal because the plan has to follow edits made in the
// main window while it is open. The translation is looked up at each call, so a later language
// change reaches it.
PagePreview& TFormTest::preview()
{
    if (!preview_) {
        preview_ = new PagePreview([this](const QString& key) { return _getTranslation(key); }, this);
        preview_->setWindowFlag(Qt::Window);
        preview_->setModal(false);
    }
    return *preview_;
}

// Takes a list row counted from 1. A negative row stands for the selection: Split uses row 1, the
// other two the model's selected row, or row 1 when that is negative too.
void TFormTest::showPagesOfRow(FileListKind kind, int row)
{
    if (row < 0) {
        row = kind == FileListKind::Split   ? 1
              : kind == FileListKind::Merge ? model_._merge_selected_row
                                            : model_._mix_selected_row;
        if (row < 0)
            row = 1;
    }
    const TFileList& list = listOf(model_, kind);
    // The range is tested first, so holdsFile is asked only about rows 1 to 1000.
    if (row < 1 || row > 1000 || !list.holdsFile(row)) {
        prompts().showMessage(ownText(OwnTexts::MsgPreviewNoFile));
        return;
    }
    // Cleared before the window fills, otherwise the next edit in the main window would replace
    // these pages with the plan.
    previewShowsPlan_ = false;
    PagePreview& window = preview();
    // The number of pages comes from the list, not from the file. Text that is no number counts as
    // 0 and shows no pages.
    window.showFile(sourceOfRow(list, row), list.cell(3, row).toInt());
    window.show();
    window.raise();
    window.activateWindow();
}

// Mix needs two files because planMix takes both page counts. With too few files the message
// appears and the window keeps what it showed.
void TFormTest::showPlan(FileListKind kind)
{
    const int needed = kind == FileListKind::Mix ? 2 : 1;
    const int count = kind == FileListKind::Split   ? model_._split_files_count
                      : kind == FileListKind::Merge ? model_._merge_files_count
                                                    : model_._mix_files_count;
    if (count < needed) {
        prompts().showMessage(ownText(OwnTexts::MsgPreviewNoFile));
        return;
    }
    planKind_ = kind;
    previewShowsPlan_ = true;
    PagePreview& window = preview();
    // Shown before the refresh, because refreshPlan returns at once while the window is not
    // visible.
    window.show();
    refreshPlan();
    window.raise();
    window.activateWindow();
}

// Builds the plan anew from the model and the controls, with nothing carried over from the plan
// before. It runs at every keystroke in a connected field, hence the early return when no plan is
// on screen.
void TFormTest::refreshPlan()
{
    // Tests the pointer instead of calling preview(), which would create the window at the first
    // edit.
    if (!preview_ || !previewShowsPlan_ || !preview_->isVisible())
        return;
    const TFileList& list = listOf(model_, planKind_);
    QVector<PageSource> sources;
    QVector<qint32> counts;
    const int count = planKind_ == FileListKind::Split   ? model_._split_files_count
                      : planKind_ == FileListKind::Merge ? model_._merge_files_count
                                                         : model_._mix_files_count;
    // Both vectors are filled in step, so slot 0 in each is list row 1.
    for (int row = 1; row <= count; ++row) {
        sources.append(sourceOfRow(list, row));
        counts.append(list.cell(3, row).toInt());
    }
    JobPlan plan;
    QStringList prefixes;
    // Files may have been removed since the plan was opened. With too few left no branch runs, and
    // the empty plan clears the window.
    if (planKind_ == FileListKind::Split && !counts.isEmpty()) {
        plan = planSplit(gatherSplitInput(model_, splitOptions(), protectionFields(), true), counts[0]);
    } else if (planKind_ == FileListKind::Mix && counts.size() >= 2) {
        plan = planMix(gatherMixInput(model_, mixOptions(), protectionFields(), true), counts[0], counts[1]);
        prefixes = {QStringLiteral("A"), QStringLiteral("B")};
    } else if (planKind_ == FileListKind::Merge && !counts.isEmpty()) {
        // Merge numbers its prefixes by slot, so three files give "1:", "2:" and "3:". Split
        // leaves the prefixes empty, having one source.
        plan = planMerge(gatherMergeInput(model_, protectionFields(), true), counts);
        for (int slot = 0; slot < counts.size(); ++slot)
            prefixes << QString::number(slot + 1) + QLatin1Char(':');
    }
    preview_->showPlan(plan, sources, prefixes);
}
