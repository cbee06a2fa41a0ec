#pragma once

#include <QString>

class QObject;

// The widget side of the translation catalogue: what "caption" means for each kind
// of control of the main window.
//
// - QLabel: its text, always shown as plain text, so a caption from a language file
//   can never become rich text, a link or an image (the label's link behaviour, if
//   any, is kept);
// - QAbstractButton (push, tool, radio and check buttons): its text, with "&" shown
//   as itself rather than as a shortcut marker;
// - QGroupBox: its title, "&" likewise shown as itself;
// - a page of a QTabWidget: the text of its tab ("&" likewise).
// Every other kind (edits, combo boxes, grids, progress bars, the status bar, the
// window itself) has no caption: it is left unchanged and the function returns false.
bool setWidgetCaption(QObject* component, const QString& text);

// Registers setWidgetCaption and QWidget::isWindow with TAppLanguages. Call once,
// before the first language file is loaded.
void installWidgetCaptionSetter();

// "&" doubled, so that Qt shows the text literally instead of making a mnemonic.
QString literalMnemonicText(const QString& text);
