#include "app/WindowPrompts.h"

#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

namespace {

constexpr int QuestionWidth = 420;

void showBox(QWidget* parent, QMessageBox::Icon icon, const QString& text)
{
    QMessageBox box(icon, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace

void WindowPrompts::showMessage(const QString& text)
{
    showBox(parent_, QMessageBox::NoIcon, text);
}

QString WindowPrompts::askPassword(const QString& caption, const QString& prompt)
{
    QInputDialog dialog(parent_);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setTextValue(QString());
    // The prompt comes from a language file and names a file: shown as it stands,
    // never as markup, wrapped when long.
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
    }
    // Wide enough for the caption in the title bar and a file name in the prompt (the
    // dialog's layout takes its width from its controls).
    if (auto* entry = dialog.findChild<QLineEdit*>())
        entry->setMinimumWidth(QuestionWidth);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.textValue();
}

void WindowPrompts::showError(const QString& text)
{
    showBox(parent_, QMessageBox::Critical, text);
}
