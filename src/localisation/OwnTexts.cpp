/*
 * Keeps one table that pairs each text key with its built-in English wording, and answers every
 * query from it. A text is first asked of the caller's translation function, and the table is the
 * fallback. The table is built once and never changed afterwards, so the lookups share it without
 * further state.
 */
#include "localisation/OwnTexts.h"

#include <QList>
#include <QPair>

namespace OwnTexts {

namespace {

// Built on the first call rather than at program start, because the keys are themselves global
// QString objects that must be constructed before they are copied in. A key declared in the header
// needs a row here: without one, keys() omits it and its English text is empty.
const QList<QPair<QString, QString>>& table()
{
    static const QList<QPair<QString, QString>> texts{
        {TipAddFile, QStringLiteral("Add a PDF file")},
        {TipRemoveFile, QStringLiteral("Remove the selected file")},
        {TipMoveUp, QStringLiteral("Move the selected file up")},
        {TipMoveDown, QStringLiteral("Move the selected file down")},
        {TipProtectDocuments, QStringLiteral("Protect Documents: password and watermark")},
        {TipPasswordUnreadable, QStringLiteral("Protect Documents: no file is written while the stored password cannot be read")},
        {MsgPasswordForFile, QStringLiteral("Password of the file %1")},
        {TipShowPages, QStringLiteral("Show the pages of the selected file")},
        {TipShowPlan, QStringLiteral("Show the files this job will write")},
        {CaptionPages, QStringLiteral("Pages of %1")},
        {CaptionPlan, QStringLiteral("Files this job will write")},
        {TextPageNumber, QStringLiteral("Page %1")},
        {TextOutputPages, QStringLiteral("%1 (pages: %2)")},
        {TextOutputEmpty, QStringLiteral("%1 (empty file)")},
        {MsgPreviewNoFile, QStringLiteral("Add a file to the list first.")},
        {MsgPageFileMissing, QStringLiteral("The file is not there any more.")},
        {MsgPageDamaged, QStringLiteral("The file is damaged or is not a PDF file.")},
        {MsgPagePassword, QStringLiteral("The password of the file does not open it.")},
        {MsgPageNotDrawn, QStringLiteral("This page cannot be drawn.")},
        {MsgPageRendererStopped, QStringLiteral("The page could not be drawn: the drawing program stopped while drawing it.")},
        {MsgPageRendererHung, QStringLiteral("The page could not be drawn: the drawing program did not answer in time.")},
        {MsgPageRendererGaveUp,
         QStringLiteral(
             "The page could not be drawn: this file stopped the drawing program twice, so its other pages are not tried.")},
        {MsgPageRendererMissing,
         QStringLiteral("The page could not be drawn: the drawing program could not be started. Install Folioweave again.")},
        {MsgMixListFull, QStringLiteral("The Mix list already holds two files. Remove one before adding another.")},
    };
    return texts;
}

}  // namespace

// The keys come in table order, which differs from the header's order.
QStringList keys()
{
    QStringList result;
    for (const auto& [key, english] : table())
        result << key;
    return result;
}

// Compares exactly, letter case included, and scans the table from the top, so the first row would
// win if a key appeared twice.
QString english(const QString& key)
{
    for (const auto& [known, text] : table())
        if (known == key)
            return text;
    return {};
}

// An empty function is allowed and counts as having no translation, as does an empty result.
// Placeholders come back unfilled: without a translation, "TextPageNumber" gives "Page %1", and
// the caller puts the number in.
QString text(const std::function<QString(const QString&)>& translate, const QString& key)
{
    const QString translated = translate ? translate(key) : QString();
    return translated.isEmpty() ? english(key) : translated;
}

}  // namespace OwnTexts
