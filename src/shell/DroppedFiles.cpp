// Files dropped on the main window, routed to the list of the active page.

#include "shell/ShellModel.h"

#include "base/EngineError.h"
#include "jobs/OutputPathCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The bytes of a local file's name as the URL carries them: a name in another
// encoding stays percent-encoded in the URL, where its text would have lost it.
QByteArray nameBytes(const QUrl& url)
{
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

}  // namespace

void ShellModel::handleDroppedUrls(const QList<QUrl>& urls, ActivePage page)
{
    QList<QUrl> files;
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            files.append(url);
    if (files.isEmpty())
        return;
    if (page == ActivePage::About) {
        handleDroppedFiles({QString()}, page);  // the one message of the page, whatever was dropped
        return;
    }
    for (const QUrl& url : files) {
        const QByteArray bytes = nameBytes(url);
        if (QFile::encodeName(QFile::decodeName(bytes)) != bytes)
            prompts_.showMessage(invalidFileNameMessage(QDir::toNativeSeparators(QFile::decodeName(bytes))));
        else
            handleDroppedFiles({QDir::toNativeSeparators(url.toLocalFile())}, page);
    }
}

void ShellModel::handleDroppedFiles(const QStringList& names, ActivePage page)
{
    if (page == ActivePage::About) {
        prompts_.showMessage(translate(QStringLiteral("MsgErrTab")));  // once per drop
        return;
    }
    for (const QString& name : names) {
        try {
            if (name.right(4).toLower() != QLatin1String(".pdf")) {
                prompts_.showMessage(translate(QStringLiteral("MsgErrExtension")) + QLatin1Char(' ') + name);
                continue;
            }
            // A folder named like a PDF or a file gone since the drop: skipped quietly.
            // A file that vanishes after this test gets the inspection's messages.
            if (!QFileInfo(name).isFile())
                continue;
            switch (page) {
            case ActivePage::Split: addSplitFile(name); break;
            case ActivePage::Merge: addMergeFile(name); break;
            case ActivePage::Mix: addMixFile(name); break;
            case ActivePage::About: break;
            }
        } catch (const FolioweaveError& error) {
            // An add reports through its own messages; an error escaping one must
            // not cost the other dropped files their turn.
            try {
                prompts_.showError(error.message());
            } catch (...) {}
        } catch (const std::exception& error) {
            try {
                prompts_.showError(QString::fromLocal8Bit(error.what()));
            } catch (...) {}
        } catch (...) {}
    }
}
