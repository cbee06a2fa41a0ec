/*
 * Fills one window with either the pages of a single file or the outputs of a planned job. Both
 * ways replace the sources and hand the thumbnail model a new set; whether the output list is
 * hidden then tells the two apart. Choosing an output moves the thumbnails to its header, and
 * moving through the thumbnails selects the matching output. Signals are blocked where one side
 * sets the other, so a change does not come back as a jump.
 */
#include "app/PagePreview.h"

#include "app/ThumbnailDelegate.h"
#include "localisation/OwnTexts.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QScrollBar>
#include <QVBoxLayout>

// The model draws through renderer_, which is declared before it and so is built first and
// destroyed last.
PagePreview::PagePreview(PageThumbnailModel::Translate translate, QWidget* parent)
    : QDialog(parent)
    , translate_(translate)
    , model_(renderer_, translate)
{
    setObjectName(QStringLiteral("PagePreview"));
    resize(860, 560);
    outputs_ = new QListWidget(this);
    outputs_->setObjectName(QStringLiteral("PagePreviewOutputs"));
    outputs_->setMaximumWidth(260);
    pages_ = new QListView(this);
    pages_->setObjectName(QStringLiteral("PagePreviewPages"));
    pages_->setViewMode(QListView::IconMode);
    pages_->setResizeMode(QListView::Adjust);
    pages_->setMovement(QListView::Static);
    pages_->setWrapping(true);
    pages_->setSpacing(4);
    // Sizes from the delegate, which reads no picture: the view asks only the items it shows.
    pages_->setItemDelegate(new ThumbnailDelegate(pages_));
    pages_->setIconSize(QSize(PageRenderer::ThumbnailSide, PageRenderer::ThumbnailSide));
    pages_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    pages_->verticalScrollBar()->setSingleStep(24);
    pages_->setSelectionMode(QAbstractItemView::SingleSelection);
    pages_->setModel(&model_);
    QPalette shaded = pages_->palette();  // the sheets on a grey desk
    shaded.setColor(QPalette::Base, shaded.color(QPalette::Window).darker(112));
    pages_->setPalette(shaded);
    messages_ = new QLabel(this);
    messages_->setObjectName(QStringLiteral("PagePreviewMessages"));
    messages_->setWordWrap(true);
    messages_->setTextFormat(Qt::PlainText);
    messages_->hide();

    auto* row = new QHBoxLayout;
    row->addWidget(outputs_);
    row->addWidget(pages_, 1);
    auto* column = new QVBoxLayout(this);
    column->addLayout(row, 1);
    column->addWidget(messages_);
    connect(outputs_, &QListWidget::currentRowChanged, this, &PagePreview::goToOutput);
    // Has to come after setModel, which gives the view the selection model connected here.
    connect(pages_->selectionModel(), &QItemSelectionModel::currentChanged, this, &PagePreview::pageChanged);
}

QString PagePreview::text(const QString& key) const
{
    return OwnTexts::text(translate_, key);
}

void PagePreview::showFile(const PageSource& source, int pageCount)
{
    plan_ = {};
    sources_ = {source};
    // Hidden before retranslate, which picks the file title by this state.
    outputs_->hide();
    retranslate();
    messages_->hide();
    // Slot 0 is the one source, and pages count from 1: a count of 3 gives {0, 1}, {0, 2} and {0,
    // 3}.
    QVector<PlannedPage> pages;
    for (int page = 1; page <= pageCount; ++page)
        pages.append({0, page});
    model_.setPages(sources_, pages);
    pages_->setAccessibleName(windowTitle());
}

void PagePreview::retranslate()
{
    // isHidden tells whether the list itself was hidden, so the answer is right even before the
    // window is on screen.
    if (outputs_->isHidden() && !sources_.isEmpty())
        setWindowTitle(text(OwnTexts::CaptionPages).arg(QFileInfo(sources_.first().path).fileName()));
    else
        setWindowTitle(text(OwnTexts::CaptionPlan));
}

void PagePreview::showPlan(const JobPlan& plan, const QVector<PageSource>& sources, const QStringList& prefixes)
{
    // Edited while shown: the view stays where it was, on the same output.
    const int shown = outputs_->currentRow();
    // Coming from a single file, the scroll position belongs to other pages, so the plan starts at
    // the top.
    const int scrolled = outputs_->isHidden() ? 0 : pages_->verticalScrollBar()->value();
    plan_ = plan;
    sources_ = sources;
    prefixes_ = prefixes;
    setWindowTitle(text(OwnTexts::CaptionPlan));
    outputs_->setAccessibleName(windowTitle());
    outputs_->show();
    QVector<PageGroup> groups;
    for (const PlannedOutput& output : plan.outputs) {
        const QString name = QFileInfo(output.path).fileName();
        groups.append({output.pages.isEmpty() ? text(OwnTexts::TextOutputEmpty).arg(name)
                                              : text(OwnTexts::TextOutputPages).arg(name).arg(output.pages.size()),
                       output.pages});
    }
    {
        // Clearing changes the current row, which would run goToOutput while the model still holds
        // the old groups.
        const QSignalBlocker quiet(outputs_);
        outputs_->clear();
        for (const PageGroup& group : groups)
            outputs_->addItem(group.title);
    }
    model_.setGroups(sources_, groups, prefixes_);
    QStringList lines = plan.messages;
    if (!plan.error.isEmpty())
        lines << plan.error;
    messages_->setText(lines.join(QLatin1Char('\n')));
    messages_->setVisible(!lines.isEmpty());
    // Keeps the row within the new outputs: row 4 with two outputs left becomes 1, and -1 from an
    // empty list becomes 0. Without outputs it is -1.
    const int row = plan.outputs.isEmpty() ? -1 : std::clamp(shown, 0, int(plan.outputs.size()) - 1);
    {
        // Unblocked, this would scroll to the output's header and lose the position kept above.
        const QSignalBlocker quiet(outputs_);
        outputs_->setCurrentRow(row);
    }
    {
        // pageChanged stays silent too, so the accessible name is set by hand below.
        const QSignalBlocker quiet(pages_->selectionModel());
        pages_->setCurrentIndex(model_.index(model_.headerRow(row)));
    }
    pages_->setAccessibleName(row >= 0 ? groups[row].title : windowTitle());
    // The layout comes first because the scroll bar cuts a value to its range, which must already
    // fit the new items.
    pages_->doItemsLayout();
    pages_->verticalScrollBar()->setValue(scrolled);
}

void PagePreview::goToOutput(int row)
{
    const QModelIndex header = model_.index(model_.headerRow(row));
    if (!header.isValid())
        return;
    // This runs pageChanged, which sets the accessible name. The scroll follows because making an
    // item current need not bring it to the top.
    pages_->setCurrentIndex(header);
    pages_->scrollTo(header, QAbstractItemView::PositionAtTop);
}

void PagePreview::pageChanged(const QModelIndex& current)
{
    // The list beside follows the pages walked through.
    const int group = current.data(PageThumbnailModel::GroupRole).toInt();
    // Outside this range item() gives null, which the last line would follow.
    if (outputs_->isHidden() || group < 0 || group >= outputs_->count())
        return;
    // Otherwise goToOutput would pull the view from the page just reached back to its header.
    const QSignalBlocker quiet(outputs_);
    outputs_->setCurrentRow(group);
    pages_->setAccessibleName(outputs_->item(group)->text());
}
