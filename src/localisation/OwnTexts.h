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
// The page previews. "%1" stands for a page number, a file name or a count.
inline const QString TipShowPages = QStringLiteral("TipShowPages");
inline const QString TipShowPlan = QStringLiteral("TipShowPlan");
inline const QString CaptionPages = QStringLiteral("CaptionPages");
inline const QString CaptionPlan = QStringLiteral("CaptionPlan");
inline const QString TextPageNumber = QStringLiteral("TextPageNumber");
inline const QString TextOutputPages = QStringLiteral("TextOutputPages");
inline const QString TextOutputEmpty = QStringLiteral("TextOutputEmpty");
inline const QString MsgPreviewNoFile = QStringLiteral("MsgPreviewNoFile");
inline const QString MsgPageFileMissing = QStringLiteral("MsgPageFileMissing");
inline const QString MsgPageDamaged = QStringLiteral("MsgPageDamaged");
inline const QString MsgPagePassword = QStringLiteral("MsgPagePassword");
inline const QString MsgPageNotDrawn = QStringLiteral("MsgPageNotDrawn");
// The page previews' drawing program failed on a page.
inline const QString MsgPageRendererStopped = QStringLiteral("MsgPageRendererStopped");
inline const QString MsgPageRendererHung = QStringLiteral("MsgPageRendererHung");
inline const QString MsgPageRendererGaveUp = QStringLiteral("MsgPageRendererGaveUp");
inline const QString MsgPageRendererMissing = QStringLiteral("MsgPageRendererMissing");

// Every key above.
QStringList keys();

// The built-in English text of `key` (empty for a key that is not one of these).
QString english(const QString& key);

// The translation `translate` gives for `key`, or the English text when it gives none.
QString text(const std::function<QString(const QString&)>& translate, const QString& key);

}  // namespace OwnTexts
