// Files dropped on the main window, routed to the list of the active page.

#include "shell/ShellModel.h"

#include "engines/EngineError.h"

#include <QFileInfo>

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
            try { prompts_.showError(error.message()); } catch (...) {}
        } catch (const std::exception& error) {
            try { prompts_.showError(QString::fromLocal8Bit(error.what())); } catch (...) {}
        } catch (...) {
        }
    }
}
