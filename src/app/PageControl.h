#pragma once

#include <QSize>
#include <QTabBar>
#include <QTabWidget>

// A tab bar whose tabs all have one fixed size, whatever their text.
class FixedSizeTabBar : public QTabBar {
public:
    explicit FixedSizeTabBar(QSize tabSize, QWidget* parent = nullptr) : QTabBar(parent), tabSize_(tabSize) {}

protected:
    QSize tabSizeHint(int) const override { return tabSize_; }
    QSize minimumTabSizeHint(int) const override { return tabSize_; }

private:
    QSize tabSize_;
};

// The main window's page control: a tab widget with fixed-size tabs.
class PageControl : public QTabWidget {
public:
    explicit PageControl(QSize tabSize, QWidget* parent = nullptr) : QTabWidget(parent)
    {
        setTabBar(new FixedSizeTabBar(tabSize, this));
    }
};
