#include "app/CaptionSetter.h"

#include "localisation/TAppLanguages.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QStackedWidget>
#include <QTabWidget>

namespace {

// The tab widget whose page `widget` is, with the page's index; null when none.
// A QTabWidget keeps its pages in an internal QStackedWidget.
QTabWidget* tabWidgetOfPage(QWidget* widget, int& index)
{
    auto* stack = qobject_cast<QStackedWidget*>(widget->parentWidget());
    if (!stack)
        return nullptr;
    auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget());
    if (!tabs)
        return nullptr;
    index = tabs->indexOf(widget);
    return index >= 0 ? tabs : nullptr;
}

}  // namespace

QString literalMnemonicText(const QString& text)
{
    QString literal = text;
    literal.replace(QLatin1Char('&'), QLatin1String("&&"));
    return literal;
}

bool setWidgetCaption(QObject* component, const QString& text)
{
    if (auto* label = qobject_cast<QLabel*>(component)) {
        label->setTextFormat(Qt::PlainText);
        // A label with a buddy reads "&" as its shortcut marker even in plain text.
        label->setText(label->buddy() ? literalMnemonicText(text) : text);
        return true;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(component)) {
        button->setText(literalMnemonicText(text));
        return true;
    }
    if (auto* group = qobject_cast<QGroupBox*>(component)) {
        group->setTitle(literalMnemonicText(text));
        return true;
    }
    if (auto* widget = qobject_cast<QWidget*>(component)) {
        int index = -1;
        if (QTabWidget* tabs = tabWidgetOfPage(widget, index)) {
            tabs->setTabText(index, literalMnemonicText(text));
            return true;
        }
    }
    return false;
}

void installWidgetCaptionSetter()
{
    TAppLanguages::setCaptionSetter(&setWidgetCaption);
    TAppLanguages::setWindowTest([](const QObject* object) {
        return object->isWindowType() || (object->isWidgetType() && static_cast<const QWidget*>(object)->isWindow());
    });
}
