#pragma once

// The pages of a list of thumbnails: one item per page, drawn when a view first
// asks for it (so a file of thousands of pages costs only what is scrolled to).
// The pages may come in groups, each led by a row of its own that names it: the
// files a job will write, each with its pages in order.

#include "app/PageRenderer.h"
#include "jobs/PlannedOutputs.h"

#include <QAbstractListModel>
#include <QHash>
#include <functional>

// The pages of one file a job will write, under the title that names it.
struct PageGroup {
    QString title;
    QVector<PlannedPage> pages;
};

class PageThumbnailModel : public QAbstractListModel {
    Q_OBJECT
public:
    // Texts in the window's language: "Page %1", and the reasons a page is not shown.
    using Translate = std::function<QString(const QString& key)>;
    static constexpr int FailureRole = Qt::UserRole + 1;   // PageFailure as int
    static constexpr int FinishedRole = Qt::UserRole + 2;  // true once drawn or failed
    static constexpr int HeaderRole = Qt::UserRole + 3;    // true on the row naming a group
    static constexpr int GroupRole = Qt::UserRole + 4;     // the group of the row, from 0

    PageThumbnailModel(PageRenderer& renderer, Translate translate, QObject* parent = nullptr);

    // The pages shown, from the sources by slot; prefixes name the sources in the
    // captions when there are several ("A 3", "B 1").
    void setPages(const QVector<PageSource>& sources, const QVector<PlannedPage>& pages, const QStringList& prefixes = {});
    // Every group, its title row first and then its pages.
    void setGroups(const QVector<PageSource>& sources, const QVector<PageGroup>& groups, const QStringList& prefixes);
    // The row naming group `group`; -1 when there is none.
    int headerRow(int group) const { return headerRows_.value(group, -1); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Row {
        int group = -1;  // -1: pages shown without groups
        bool header = false;
        PlannedPage page;
    };
    void reset(const QVector<PageSource>& sources, const QStringList& prefixes);
    void pageReady(const QString& path, int page);
    QImage placeholder(const QString& text) const;
    static QString failureKey(PageFailure failure);

    PageRenderer& renderer_;
    Translate translate_;
    QVector<PageSource> sources_;
    QVector<Row> rows_;
    QStringList titles_;
    QVector<int> headerRows_;
    QStringList prefixes_;
    QMultiHash<QString, int> rowsOfPage_;  // "<page>|<path>" -> rows
};
