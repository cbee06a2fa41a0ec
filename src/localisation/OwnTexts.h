#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QLocale;

// The texts the program composes itself beyond the classic key set: tooltips of
// the picture buttons, the password question's sentence, the full Mix list. Each
// has a key in the language files and a built-in English text that is shown
// whenever the loaded language file lacks the key.
namespace OwnTexts {

inline const QString TipAddFile = QStringLiteral("TipAddFile");
inline const QString TipRemoveFile = QStringLiteral("TipRemoveFile");
inline const QString TipMoveUp = QStringLiteral("TipMoveUp");
inline const QString TipMoveDown = QStringLiteral("TipMoveDown");
inline const QString TipProtectDocuments = QStringLiteral("TipProtectDocuments");
// The padlock's tooltip while a stored password cannot be read back; the reason follows it.
inline const QString TipPasswordUnreadable = QStringLiteral("TipPasswordUnreadable");
// "%1" stands for the file's name.
inline const QString MsgPasswordForFile = QStringLiteral("MsgPasswordForFile");
inline const QString MsgMixListFull = QStringLiteral("MsgMixListFull");

// Every key above.
QStringList keys();

// The built-in English text of `key` (empty for a key that is not one of these).
QString english(const QString& key);

// The translation `translate` gives for `key`, or the English text when it gives none.
QString text(const std::function<QString(const QString&)>& translate, const QString& key);

}  // namespace OwnTexts
