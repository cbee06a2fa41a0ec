// The window with a stored password that cannot be read back: its start leaves the
// settings file as it is, merge, split and mix refuse with the reason and write
// nothing, and setting the password again in Protect Documents mends it.

#include "FormTestSupport.h"

#include "app/UnitSettings.h"
#include "settings/DamagedSettingsCases.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QAbstractButton>
#include <QComboBox>
#include <QPushButton>
#include <QToolButton>

namespace {

class DamagedSettingsWindow : public MainWindowTest {
protected:
    void addFiles(QAbstractButton* button, const QStringList& files)
    {
        // The answer must be queued before the click, because the dialog takes it during the click
        // and an empty queue counts as Cancel.
        dialogs.openAnswers << files;
        button->click();
    }
    // QDir sorts by name unless told otherwise, so the result can be compared with a fixed list.
    QStringList pdfsIn(const QString& folder) const { return QDir(folder).entryList({QStringLiteral("*.pdf")}); }
};

TEST_F(DamagedSettingsWindow, EveryJobRefusesWithTheReasonAndTheStartWritesNothing)
{
    for (const DamagedSettingsCase& c : DamagedSettings::cases()) {
        SCOPED_TRACE(c.label);
        // Each case gets a store and a work folder of its own, so neither settings nor PDF files
        // carry over from the case before.
        IsolatedSettingsStore caseStore;
        QTemporaryDir work;
        c.prepare(caseStore);
        // Taken after the damage is prepared and before the window exists, so any write by the
        // start or by a job shows as a difference.
        const QByteArray before = DamagedSettings::settingsBytes(caseStore);
        // The prompts are shared by all cases; without clearing them, the exact list of three
        // refusals below would include earlier ones.
        prompts.events.clear();
        createForm();
        EXPECT_EQ(DamagedSettings::settingsBytes(caseStore), before) << "the start wrote nothing";
        EXPECT_TRUE(prompts.errors().isEmpty()) << prompts.errors().join('\n').toStdString();
        EXPECT_EQ(form->_outputPasswordTrouble, c.trouble);
        const QString refusal = DamagedSettings::refusal(c.trouble, caseStore);

        const QString a = makePdf(work.filePath(QStringLiteral("a.pdf")), 2, QStringLiteral("A"));
        const QString b = makePdf(work.filePath(QStringLiteral("b.pdf")), 2, QStringLiteral("B"));
        addFiles(form->mergeBtnAddFile, {a, b});
        form->cmd_merge->click();
        addFiles(form->splitBtnAddFile, {a});
        form->cmd_split_run->click();
        // The two mix inputs are added with one click each, so each click uses up one queued
        // answer.
        addFiles(form->mixBtnAddFile, {a});
        addFiles(form->mixBtnAddFile, {b});
        form->cmd_mix_run->click();
        EXPECT_EQ(prompts.errors(), (QStringList{refusal, refusal, refusal})) << "merge, split, mix";
        // Only the two inputs are left in the folder, so no job wrote a PDF before it refused.
        EXPECT_EQ(pdfsIn(work.path()), (QStringList{QStringLiteral("a.pdf"), QStringLiteral("b.pdf")}));
        EXPECT_EQ(DamagedSettings::settingsBytes(caseStore), before);
        // The window has to go before the case's store does, since the store is destroyed at the
        // end of this round.
        form.reset();
    }
}

TEST_F(DamagedSettingsWindow, SettingThePasswordAgainMendsTheFileAndLocksTheOutputs)
{
    // The section line "[Extra" lacks its closing bracket. The language and the watermark value
    // stand before it, and the old password after it.
    const QByteArray damaged("[General]\nLanguage=German\nwatermarkX=70\n[Extra\noutputPdfPassword=old\n");
    store.writeFile(damaged);
    createForm();
    ASSERT_EQ(form->_outputPasswordTrouble, PasswordTrouble::SettingsFileDamaged);

    TsettingsForm protect(*form);
    protect.passwordEdit1->setText(QStringLiteral("mended-1"));
    protect.passwordEdit2->setText(QStringLiteral("mended-1"));
    protect.Command2Click();
    EXPECT_TRUE(prompts.errors().isEmpty()) << prompts.errors().join('\n').toStdString();
    QFile backup(store.settingsFile() + QStringLiteral(".bak"));
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    // The backup must equal the damaged file byte for byte, so nothing in it is lost by the
    // mending.
    EXPECT_EQ(backup.readAll(), damaged);
    EXPECT_EQ(IsolatedSettingsStore::read(QStringLiteral("Language")), QStringLiteral("German")) << "carried over";

    addFiles(form->mergeBtnAddFile,
             {makePdf(path("a.pdf"), 1, QStringLiteral("A")), makePdf(path("b.pdf"), 1, QStringLiteral("B"))});
    form->cmd_merge->click();
    EXPECT_TRUE(prompts.errors().isEmpty()) << prompts.errors().join('\n').toStdString();
    // Without a password the page count fails with -1; with the new password the next line reads
    // both pages in merge order. Together they show that the output is locked, and with which
    // password.
    EXPECT_EQ(qpdfPageCount(path("output.pdf")), -1) << "locked";
    EXPECT_EQ(pageLabels(path("output.pdf"), QStringLiteral("mended-1")), (QStringList{"A1", "B1"}));
}

// Saving fails for the password but not for the watermark, and that alone is enough to replace the
// file. The trouble changes with it: the settings can be read again, but the old password is now
// only in the copy, so jobs must go on refusing.
TEST_F(DamagedSettingsWindow, PasswordsThatDoNotMatchStillSetTheFileAsideAndTheRefusalNamesTheCopy)
{
    const QByteArray damaged("[General]\nLanguage=German\nwatermarkX=70\n[Extra\noutputPdfPassword=old\n");
    store.writeFile(damaged);
    createForm();
    TsettingsForm protect(*form);
    protect.passwordEdit1->setText(QStringLiteral("one"));
    protect.passwordEdit2->setText(QStringLiteral("other"));
    protect.Command2Click();  // the watermark is saved, which sets the damaged file aside
    QFile backup(store.settingsFile() + QStringLiteral(".bak"));
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(backup.readAll(), damaged);
    EXPECT_EQ(form->_outputPasswordTrouble, PasswordTrouble::LostWithDamagedFile);

    // Drops whatever the mismatch reported, leaving the merge's refusal as the only error expected
    // below.
    prompts.events.clear();
    addFiles(form->mergeBtnAddFile,
             {makePdf(path("a.pdf"), 1, QStringLiteral("A")), makePdf(path("b.pdf"), 1, QStringLiteral("B"))});
    form->cmd_merge->click();
    EXPECT_EQ(prompts.errors(), QStringList{DamagedSettings::refusal(PasswordTrouble::LostWithDamagedFile, store)});
    EXPECT_FALSE(QFileInfo::exists(path("output.pdf")));
}

TEST_F(DamagedSettingsWindow, ChoosingALanguageSetsTheFileAsideAndTheJobsStillRefuse)
{
    const QByteArray damaged("[General]\nLanguage=German\nwatermarkX=70\n[Extra\noutputPdfPassword=old\n");
    store.writeFile(damaged);
    createForm();
    EXPECT_EQ(store.fileText(), damaged);
    // findText gives -1 for a language that is not listed, which would clear the selection, so the
    // data folder must offer Italian.
    form->language_selector->setCurrentIndex(form->language_selector->findText(QStringLiteral("Italian")));
    form->language_selectorChange();  // the user's own choice
    QFile backup(store.settingsFile() + QStringLiteral(".bak"));
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(backup.readAll(), damaged);
    // The new choice replaces German, while the watermark value next to it is taken over from the
    // damaged file.
    EXPECT_EQ(IsolatedSettingsStore::read(QStringLiteral("Language")), QStringLiteral("Italian"));
    EXPECT_EQ(IsolatedSettingsStore::read(QStringLiteral("watermarkX")), QStringLiteral("70")) << "carried over";

    addFiles(form->mergeBtnAddFile,
             {makePdf(path("a.pdf"), 1, QStringLiteral("A")), makePdf(path("b.pdf"), 1, QStringLiteral("B"))});
    form->cmd_merge->click();
    // A readable settings file is not enough to unlock the jobs: merging without the lost password
    // would write an unprotected output where a locked one was wanted.
    EXPECT_EQ(prompts.errors(), QStringList{DamagedSettings::refusal(PasswordTrouble::LostWithDamagedFile, store)});
    EXPECT_FALSE(QFileInfo::exists(path("output.pdf")));
}

}  // namespace
