#pragma once

// The preview window: the pages of a listed file as thumbnails, or the plan of a
// job: every file it will write, each under its name with its pages in order, and
// a list of the files beside them to go to one. It only reads: a job's output
// never depends on it.

#include "app/PageRenderer.h"
#include "app/PageThumbnailModel.h"
#include "jobs/PlannedOutputs.h"

#include <QDialog>

class QLabel;
class QListView;
class QListWidget;

class PagePreview : public QDialog {
    Q_OBJECT
public:
    PagePreview(PageThumbnailModel::Translate translate, QWidget* parent = nullptr);

    // Every page of one file.
    void showFile(const PageSource& source, int pageCount);
    // The files a job will write from `sources` (slot by slot), all at once; the
    // plan's messages and error below.
    void showPlan(const JobPlan& plan, const QVector<PageSource>& sources, const QStringList& prefixes);

    // The window's title again, in the window's language now.
    void retranslate();

    QListWidget* outputs() const { return outputs_; }
    QListView* pages() const { return pages_; }
    QLabel* messages() const { return messages_; }
    PageRenderer& renderer() { return renderer_; }
    PageThumbnailModel& model() { return model_; }

private:
    void goToOutput(int row);
    void pageChanged(const QModelIndex& current);
    QString text(const QString& key) const;

    PageThumbnailModel::Translate translate_;
    PageRenderer renderer_;
    PageThumbnailModel model_;
    QListWidget* outputs_;
    QListView* pages_;
    QLabel* messages_;
    JobPlan plan_;
    QVector<PageSource> sources_;
    QStringList prefixes_;
};
