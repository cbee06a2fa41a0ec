#pragma once

// The pages of a list of thumbnails: one item per page, drawn when a view first
// asks for it (so a file of thousands of pages costs only what is scrolled to).

#include "app/PageRenderer.h"
#include "jobs/PlannedOutputs.h"

#include <QAbstractListModel>
#include <QHash>
#include <functional>

class PageThumbnailModel : public QAbstractListModel {
    Q_OBJECT
public:
    // Texts in the window's language: "Page %1", and the reasons a page is not shown.
    using Translate = std::function<QString(const QString& key)>;
    static constexpr int FailureRole = Qt::UserRole + 1;  // PageFailure as int
    static constexpr int FinishedRole = Qt::UserRole + 2; // true once drawn or failed

    PageThumbnailModel(PageRenderer& renderer, Translate translate, QObject* parent = nullptr);

    // The pages shown, from the sources by slot; prefixes name the sources in the
    // captions when there are several ("A 3", "B 1").
    void setPages(const QVector<PageSource>& sources, const QVector<PlannedPage>& pages,
                  const QStringList& prefixes = {});
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    void pageReady(const QString& path, int page);
    QImage placeholder(const QString& text) const;
    static QString failureKey(PageFailure failure);

    PageRenderer& renderer_;
    Translate translate_;
    QVector<PageSource> sources_;
    QVector<PlannedPage> pages_;
    QStringList prefixes_;
    QMultiHash<QString, int> rowsOfPage_;  // "<page>|<path>" -> rows
};
