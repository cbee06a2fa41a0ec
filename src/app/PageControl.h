#pragma once

#include <QEvent>
#include <QSize>
#include <QTabBar>
#include <QTabWidget>

// A tab bar whose tabs all have one fixed size, whatever their text.
class FixedSizeTabBar : public QTabBar {
public:
    explicit FixedSizeTabBar(QSize tabSize, QWidget* parent = nullptr)
        : QTabBar(parent)
        , tabSize_(tabSize)
    {}

    QSize tabSize() const { return tabSize_; }
    void setTabSize(QSize size)
    {
        tabSize_ = size;
        updateGeometry();
        update();
    }

protected:
    QSize tabSizeHint(int) const override { return tabSize_; }
    QSize minimumTabSizeHint(int) const override { return tabSize_; }

private:
    QSize tabSize_;
};

// The main window's page control: a tab widget with fixed-size tabs.
class PageControl : public QTabWidget {
public:
    explicit PageControl(QSize tabSize, QWidget* parent = nullptr)
        : QTabWidget(parent)
    {
        setTabBar(tabs_ = new FixedSizeTabBar(tabSize, this));
    }

    // The tabs drawn `scale` times as large (the window fitted to a small screen).
    void scaleTabs(double scale)
    {
        const QSize size = tabs_->tabSize();
        tabs_->setTabSize(QSize(qRound(size.width() * scale), qRound(size.height() * scale)));
        // The tab bar keeps its size until the tab widget lays out again.
        QEvent relayout(QEvent::StyleChange);
        event(&relayout);
    }

private:
    FixedSizeTabBar* tabs_;
};
