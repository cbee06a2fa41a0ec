// The Protect Documents dialog, driven offscreen through its real controls, with a
// recording host in place of the main window and a private settings store.

#include "app/UnitSettings.h"
#include "settings/IsolatedSettingsStore.h"
#include "settings/PasswordTestSupport.h"
#include "support/PictureFiles.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using PasswordTestSupport::password;
using PasswordTestSupport::reveals;

namespace {

// The main window's side, recorded. Translations are "<key>!" unless a key is listed
// as missing; hooks let a test act in the middle of OK.
class RecordingHost : public SettingsDialogHost {
public:
    QString password, path, x, y;
    QStringList translated;  // keys in the order asked
    QStringList missingKeys;
    QList<bool> lockCalls;
    QStringList messages, errors;
    std::function<void()> onLock, onMessage;

    QString& outputPdfPassword() override { return password; }
    QString& watermarkPath() override { return path; }
    QString& watermarkX() override { return x; }
    QString& watermarkY() override { return y; }
    QString translate(const QString& key) override
    {
        // The key is recorded before the lookup, so a key listed as missing still counts in the
        // order that tests compare.
        translated << key;
        return missingKeys.contains(key) ? QString() : key + QLatin1Char('!');
    }
    void setSettingsButtonLocked(bool locked) override
    {
        // The call is recorded before the hook runs. The hook runs inside the dialog's own OK
        // handling, so what it changes takes effect for the steps that follow.
        lockCalls << locked;
        if (onLock)
            onLock();
    }
    void showMessage(const QString& text) override
    {
        messages << text;
        if (onMessage)
            onMessage();
    }
    void showError(const QString& text) override { errors << text; }

    // What the main window's creation reads from the store.
    void loadFromStore()
    {
        // Reads the store once; later writes to the store do not reach these fields unless the
        // dialog assigns them or this is called again.
        password = IsolatedSettingsStore::read(QStringLiteral("outputPdfPassword"));
        path = IsolatedSettingsStore::read(QStringLiteral("watermarkPath"));
        x = IsolatedSettingsStore::read(QStringLiteral("watermarkX"));
        y = IsolatedSettingsStore::read(QStringLiteral("watermarkY"));
    }
};

// The member order matters: storedValues, the fixture's previous and the first-start test fill
// this by position as password, path, x, y. The defaulted comparison covers all four, the password
// included.
struct Stored {
    QString password, path, x, y;
    bool operator==(const Stored&) const = default;
};

// Reads the settings afresh on each call, so a test sees what is stored now and not what the
// host's fields hold.
Stored storedValues()
{
    return {IsolatedSettingsStore::read(QStringLiteral("outputPdfPassword")),
            IsolatedSettingsStore::read(QStringLiteral("watermarkPath")),
            IsolatedSettingsStore::read(QStringLiteral("watermarkX")), IsolatedSettingsStore::read(QStringLiteral("watermarkY"))};
}

// Only paths and offsets are printed; the password is compared, never shown.
void PrintTo(const Stored& s, std::ostream* out)
{
    *out << "{path " << s.path.toStdString() << ", x " << s.x.toStdString() << ", y " << s.y.toStdString() << "}";
}

// Fixture for the dialog tests. Each test gets its own store, host and form; a typical test seeds
// the store, opens the form, works its controls, presses OK or Cancel and then compares the store,
// the host's fields and the host's recorded calls.
class SettingsDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Built here, when the store and the host already exist as members. The form is not shown
        // yet, so the edits have not been filled from the host.
        form = std::make_unique<TsettingsForm>(host);
        // Replaces the real file dialog, so a click on Browse returns at once with pictureAnswer.
        // An empty answer stands for a cancelled dialog, and the counter proves that the chooser
        // was reached.
        form->setPictureChooser([this](TsettingsForm&) {
            ++pictureDialogRuns;
            return pictureAnswer;
        });
    }
    void TearDown() override
    {
        // The password never reaches a message, an error or the settings file in clear.
        for (const QString& text : host.messages + host.errors)
            EXPECT_FALSE(text.contains(QStringLiteral("Quartz")));
        // Runs after every test of this fixture, so a new test that stores the password in clear
        // fails here without a check of its own.
        EXPECT_FALSE(reveals(store.fileText(), password()));
    }

    // The state a previous session left: store and window fields agree.
    void storeAndLoad(const Stored& s)
    {
        // Call this before open: showing copies the host's fields into the edits, so values loaded
        // later would not appear until the next showing. The host is filled by reading back from
        // the store, which also makes it agree with what was really saved.
        store.write(QStringLiteral("outputPdfPassword"), s.password);
        store.write(QStringLiteral("watermarkPath"), s.path);
        store.write(QStringLiteral("watermarkX"), s.x);
        store.write(QStringLiteral("watermarkY"), s.y);
        host.loadFromStore();
    }

    // show returns at once although the dialog is modal, where exec would block until it closed.
    // That lets the test go on to drive the controls.
    void open() { form->show(); }
    // Clicks the real button instead of calling accept, so the button's connection and its enabled
    // state are tested too.
    void pressOk() { QTest::mouseClick(form->Command2, Qt::LeftButton); }
    void pressCancel() { QTest::mouseClick(form->Command3, Qt::LeftButton); }

    // The next settings write fails: the config folder now lies below a plain file.
    void breakStore()
    {
        // Opening for writing creates the empty file, and the destructor closes it. A folder path
        // such as root/blocker/config then cannot be created, because blocker is a file and not a
        // directory.
        QFile blocker(store.root() + QStringLiteral("/blocker"));
        blocker.open(QIODevice::WriteOnly);
        store.environment().set("XDG_CONFIG_HOME", QFile::encodeName(blocker.fileName() + QStringLiteral("/config")));
    }
    // Must run before a test reads stored values again, or the reads would look below the blocker
    // instead of at the original settings.
    void repairStore() { store.environment().set("XDG_CONFIG_HOME", QFile::encodeName(store.configHome())); }

    // The order of these three matters. Members are destroyed in reverse, so the form goes first,
    // while the host it refers to still exists, and the store goes last.
    IsolatedSettingsStore store;
    RecordingHost host;
    std::unique_ptr<TsettingsForm> form;
    QString pictureAnswer;
    int pictureDialogRuns = 0;
    // The offsets 120 and 30 differ from the form's initial 50, so a test can tell a loaded value
    // from the default.
    const Stored previous{password(), QStringLiteral("/pictures/mark.png"), QStringLiteral("120"), QStringLiteral("30")};
};

// ---- the controls --------------------------------------------------------------------

TEST_F(SettingsDialog, HasEveryControlWithItsNameAndEnglishCaption)
{
    // The form is not opened in this test: these are the captions it is built with, before a
    // showing replaces them with the host's translations.
    EXPECT_EQ(form->objectName(), QStringLiteral("settingsForm"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Protect Documents"));
    const struct {
        const char* name;
        QString caption;
    } captions[] = {
        {"groupBoxPassword", QStringLiteral("Password")},
        {"SettingsIntro",
         QStringLiteral("If you want to protect all the files generated by this application, please set a password.")},
        {"LabelPass", QStringLiteral("Password")},
        {"LabelPassConfirm", QStringLiteral("Confirm Password")},
        {"groupBoxWatermark", QStringLiteral("Watermark")},
        {"watemarkIntro",
         QStringLiteral("If you want to add a watermark on all generated pages, please select an image (we highly "
                        "recommend you to use a transparent PNG file).")},
        {"cmd_select_watermark", QStringLiteral("Browse")},
        {"cmd_no_watermark", QStringLiteral("Reset")},
        {"labelPosition", QStringLiteral("Position - distance from top-left corner (X,Y)")},
        {"Command2", QStringLiteral("Ok")},
        {"Command3", QStringLiteral("Cancel")},
    };
    for (const auto& c : captions) {
        // Looked up by object name, so the odd spelling of watemarkIntro must match the form
        // exactly. The assertion ends the test at the first widget that is absent.
        QWidget* widget = form->findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(widget, nullptr) << c.name;
        QString text;
        // Labels and buttons have a text, group boxes a title. A widget of another kind would
        // leave the text empty and fail the comparison, since no caption in the table is empty.
        if (auto* label = qobject_cast<QLabel*>(widget))
            text = label->text();
        else if (auto* button = qobject_cast<QPushButton*>(widget))
            text = button->text();
        else if (auto* group = qobject_cast<QGroupBox*>(widget))
            text = group->title();
        EXPECT_EQ(text, c.caption) << c.name;
    }
    for (const char* name : {"passwordEdit1", "passwordEdit2", "editWatermarkPath", "editWatermarkX", "editWatermarkY"})
        EXPECT_NE(form->findChild<QLineEdit*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_TRUE(form->SettingsIntro->wordWrap());
    EXPECT_TRUE(form->watemarkIntro->wordWrap());
    EXPECT_TRUE(form->Command2->font().bold());
    EXPECT_TRUE(form->Command2->isDefault());
    EXPECT_FALSE(form->Command3->font().bold());
}

TEST_F(SettingsDialog, MasksThePasswordWithStarsAndTakesOnlyDigitsAsOffsets)
{
    for (QLineEdit* edit : {form->passwordEdit1, form->passwordEdit2}) {
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        // The edit itself is passed along so that the style can answer for this very widget; the
        // hint comes back as a character code, hence the cast of the star.
        EXPECT_EQ(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit), int('*'));
        edit->setText(QStringLiteral("abc"));
        EXPECT_EQ(edit->displayText(), QStringLiteral("***"));
    }
    EXPECT_TRUE(form->editWatermarkPath->isReadOnly());
    form->show();
    // The host's offsets are empty here, so the initial 50 is still showing. Of the typed keys 1,
    // a, 2, minus, 3, space, point and 4, the four digits are accepted and the rest dropped, which
    // gives 1234.
    for (QLineEdit* edit : {form->editWatermarkX, form->editWatermarkY}) {
        EXPECT_EQ(edit->text(), QStringLiteral("50"));
        edit->clear();
        QTest::keyClicks(edit, QStringLiteral("1a2-3 .4"));
        EXPECT_EQ(edit->text(), QStringLiteral("1234"));
    }
    form->reject();
}

TEST_F(SettingsDialog, HasAFixedSizeAndOnlyACloseBox)
{
    open();
    // Equal minimum and maximum sizes are what keep the user from resizing the window; the next
    // check makes sure it really has that size.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_EQ(form->size(), form->minimumSize());
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowContextHelpButtonHint));
    EXPECT_TRUE(form->isModal());
    form->reject();
}

// ---- on show -------------------------------------------------------------------------

TEST_F(SettingsDialog, EveryShowingTranslatesTheCaptionsInTheirOrder)
{
    // One key is made to fail so that the test also covers the caption that goes with an empty
    // translation.
    host.missingKeys = {QStringLiteral("cmd_no_watermark")};
    // The keys are not all widget names: settingsIntro starts with a small letter although the
    // label is SettingsIntro, and ProtectDocuments belongs to the window title.
    const QStringList order{QStringLiteral("LabelPass"),         QStringLiteral("LabelPassConfirm"),
                            QStringLiteral("Command2"),          QStringLiteral("Command3"),
                            QStringLiteral("settingsIntro"),     QStringLiteral("ProtectDocuments"),
                            QStringLiteral("groupBoxWatermark"), QStringLiteral("groupBoxPassword"),
                            QStringLiteral("watemarkIntro"),     QStringLiteral("cmd_select_watermark"),
                            QStringLiteral("cmd_no_watermark"),  QStringLiteral("labelPosition")};
    open();
    EXPECT_EQ(host.translated, order);
    EXPECT_EQ(form->LabelPass->text(), QStringLiteral("LabelPass!"));
    EXPECT_EQ(form->SettingsIntro->text(), QStringLiteral("settingsIntro!"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("ProtectDocuments!"));
    EXPECT_EQ(form->groupBoxPassword->title(), QStringLiteral("groupBoxPassword!"));
    EXPECT_EQ(form->Command2->text(), QStringLiteral("Command2!"));
    EXPECT_EQ(form->cmd_no_watermark->text(), QString());  // a missing key leaves the caption empty
    pressCancel();
    open();
    // The record is not cleared in between, so after two showings it holds the twelve keys twice,
    // 24 entries in the same order.
    EXPECT_EQ(host.translated, order + order);
    form->reject();
}

TEST_F(SettingsDialog, ShowingFillsTheEditsFromTheWindowsFields)
{
    // The fields are set directly and the store stays empty, which proves that showing takes its
    // values from the host and not from the settings file.
    host.password = password();
    host.path = QStringLiteral("/pictures/mark.png");
    host.x = QStringLiteral("120");
    host.y = QStringLiteral("30");
    open();
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings on failure, and with
    // them the password.
    EXPECT_TRUE(form->passwordEdit1->text() == password());
    EXPECT_TRUE(form->passwordEdit2->text() == password());
    EXPECT_EQ(form->editWatermarkPath->text(), QStringLiteral("/pictures/mark.png"));
    EXPECT_EQ(form->editWatermarkX->text(), QStringLiteral("120"));
    EXPECT_EQ(form->editWatermarkY->text(), QStringLiteral("30"));
    form->reject();
}

TEST_F(SettingsDialog, EmptyOffsetFieldsLeaveWhatTheEditsHeld)
{
    open();
    EXPECT_EQ(form->editWatermarkX->text(), QStringLiteral("50"));
    EXPECT_EQ(form->editWatermarkY->text(), QStringLiteral("50"));
    // The host's offsets stay empty throughout. A showing skips an empty offset, so 7 and even an
    // emptied edit survive to the next one; the 50 is not put back by showing, it comes with a
    // newly built form.
    form->editWatermarkX->setText(QStringLiteral("7"));
    form->editWatermarkY->setText(QString());
    pressCancel();
    open();
    EXPECT_EQ(form->editWatermarkX->text(), QStringLiteral("7"));
    EXPECT_EQ(form->editWatermarkY->text(), QString());
    form->reject();
}

// ---- the edge cases of OK and Cancel ---------------------------------------------------

TEST_F(SettingsDialog, OkWithoutChangesWritesTheSameValuesAgain)
{
    storeAndLoad(previous);
    const QByteArray before = store.fileText();
    open();
    pressOk();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(storedValues(), previous);
    // Repeats the password part of the comparison above, because a failure there prints just path
    // and offsets and would not tell that the password differs.
    EXPECT_TRUE(storedValues().password == previous.password);
    EXPECT_TRUE(host.password == previous.password);
    EXPECT_EQ(host.path, previous.path);
    EXPECT_EQ(host.x, previous.x);
    EXPECT_EQ(host.y, previous.y);
    // Exactly one call, with true because the saved password is not empty.
    EXPECT_EQ(host.lockCalls, QList<bool>{true});
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_TRUE(host.errors.isEmpty());
    EXPECT_NE(store.fileText(), before);  // written again: the password is sealed afresh
}

TEST_F(SettingsDialog, APasswordTypedOnlyOnceKeepsTheOldOneButSavesANewPath)
{
    storeAndLoad(previous);
    pictureAnswer = QStringLiteral("/pictures/new mark.png");
    open();
    // The confirm edit still holds the previous password from the showing, so the two edits
    // differ.
    form->passwordEdit1->setText(QStringLiteral("typed-once"));
    QTest::mouseClick(form->cmd_select_watermark, Qt::LeftButton);
    EXPECT_EQ(form->editWatermarkPath->text(), QStringLiteral("/pictures/new mark.png"));
    pressOk();
    // The mismatch message is translated through the host, hence the added exclamation mark. It
    // does not end OK: the new path is saved below and the dialog closes as accepted, while the
    // lock state is left alone.
    EXPECT_EQ(host.messages, QStringList{QStringLiteral("MsgPasswordsNotMatch!")});
    EXPECT_TRUE(host.lockCalls.isEmpty());
    EXPECT_TRUE(host.password == previous.password);
    EXPECT_TRUE(storedValues().password == previous.password);
    EXPECT_EQ(storedValues().path, QStringLiteral("/pictures/new mark.png"));
    EXPECT_EQ(host.path, QStringLiteral("/pictures/new mark.png"));
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(SettingsDialog, PasswordsThatDifferOnlyInLetterCaseDoNotMatch)
{
    storeAndLoad(previous);
    open();
    // Both edits are set, so letter case is the sole difference; a comparison that ignored case
    // would store the new password and show no message.
    form->passwordEdit1->setText(QStringLiteral("Secret"));
    form->passwordEdit2->setText(QStringLiteral("secret"));
    pressOk();
    EXPECT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(storedValues().password == previous.password);
}

TEST_F(SettingsDialog, EmptyingBothPasswordFieldsTurnsProtectionOff)
{
    storeAndLoad(previous);
    open();
    // Two empty edits count as a match, so this takes the normal saving path: an empty password is
    // stored and the button is unlocked instead of locked.
    form->passwordEdit1->clear();
    form->passwordEdit2->clear();
    pressOk();
    EXPECT_EQ(storedValues().password, QString());
    EXPECT_EQ(host.password, QString());
    EXPECT_EQ(host.lockCalls, QList<bool>{false});
    EXPECT_TRUE(host.messages.isEmpty());
}

TEST_F(SettingsDialog, ANewPasswordInBothFieldsIsStoredProtectedAndLocks)
{
    // Nothing is loaded first, so the host starts without a password and a stored one can come
    // from the typed text alone.
    open();
    form->passwordEdit1->setText(password());
    form->passwordEdit2->setText(password());
    pressOk();
    EXPECT_TRUE(storedValues().password == password());
    EXPECT_TRUE(host.password == password());
    EXPECT_EQ(host.lockCalls, QList<bool>{true});
    EXPECT_FALSE(reveals(store.fileText(), password()));
}

TEST_F(SettingsDialog, ResetThenOkEmptiesThePathAndKeepsTheOffsets)
{
    storeAndLoad(previous);
    open();
    // The click empties the edit and nothing more; the store and the host's path change when OK is
    // pressed.
    QTest::mouseClick(form->cmd_no_watermark, Qt::LeftButton);
    EXPECT_EQ(form->editWatermarkPath->text(), QString());
    EXPECT_EQ(form->editWatermarkX->text(), previous.x);
    pressOk();
    EXPECT_EQ(storedValues().path, QString());
    EXPECT_EQ(host.path, QString());
    EXPECT_EQ(storedValues().x, previous.x);
    EXPECT_EQ(storedValues().y, previous.y);
}

TEST_F(SettingsDialog, BrowseCancelledChangesNothing)
{
    storeAndLoad(previous);
    open();
    // An empty answer means cancelled. The run count is checked as well, because an unconnected
    // button would leave the path unchanged too.
    pictureAnswer.clear();
    QTest::mouseClick(form->cmd_select_watermark, Qt::LeftButton);
    EXPECT_EQ(pictureDialogRuns, 1);
    EXPECT_EQ(form->editWatermarkPath->text(), previous.path);
    form->reject();
}

TEST_F(SettingsDialog, FirstStartShowsFiftyAndFiftyAndOkStoresThem)
{
    host.loadFromStore();  // nothing stored yet
    open();
    EXPECT_EQ(form->editWatermarkX->text(), QStringLiteral("50"));
    EXPECT_EQ(form->editWatermarkY->text(), QStringLiteral("50"));
    EXPECT_EQ(form->passwordEdit1->text(), QString());
    pressOk();
    // The extra parentheses are needed: the preprocessor would otherwise split the braced list at
    // its commas into several macro arguments.
    EXPECT_EQ(storedValues(), (Stored{QString(), QString(), QStringLiteral("50"), QStringLiteral("50")}));
    EXPECT_EQ(host.x, QStringLiteral("50"));
    EXPECT_EQ(host.lockCalls, QList<bool>{false});
}

TEST_F(SettingsDialog, EmptiedOffsetsAreStoredEmptyAndShowFiftyAtTheNextStart)
{
    storeAndLoad(previous);
    open();
    form->editWatermarkX->clear();
    form->editWatermarkY->clear();
    pressOk();
    // The empty text is saved as it is; no default is put in its place at saving time.
    EXPECT_EQ(storedValues().x, QString());
    EXPECT_EQ(storedValues().y, QString());
    EXPECT_EQ(host.x, QString());

    // The next start: a new window reads the store, a new dialog is made.
    RecordingHost nextHost;
    // The new host gets empty offsets from the store. The new form starts with 50 in its edits,
    // and showing it with empty offsets leaves them, so 50 is back although it was not stored.
    nextHost.loadFromStore();
    TsettingsForm nextForm(nextHost);
    nextForm.show();
    EXPECT_EQ(nextForm.editWatermarkX->text(), QStringLiteral("50"));
    EXPECT_EQ(nextForm.editWatermarkY->text(), QStringLiteral("50"));
    EXPECT_TRUE(nextForm.passwordEdit1->text() == previous.password);
    nextForm.reject();
}

TEST_F(SettingsDialog, CancelAfterTypingStoresNothingAndTheNextShowingShowsTheStoredPassword)
{
    storeAndLoad(previous);
    // The whole file text is kept for comparison. Storing seals the password afresh, so even a
    // save of unchanged values would show as a difference.
    const QByteArray before = store.fileText();
    open();
    form->passwordEdit1->setText(QStringLiteral("new-one"));
    form->passwordEdit2->setText(QStringLiteral("new-one"));
    QTest::mouseClick(form->cmd_no_watermark, Qt::LeftButton);
    form->editWatermarkX->setText(QStringLiteral("1"));
    pressCancel();
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_EQ(store.fileText(), before);
    EXPECT_TRUE(host.password == previous.password);
    EXPECT_EQ(host.path, previous.path);
    EXPECT_EQ(host.x, previous.x);
    EXPECT_TRUE(host.lockCalls.isEmpty());
    // The same form is shown again, not a new one: filling from the host must replace the
    // abandoned input that its edits still hold.
    open();
    EXPECT_TRUE(form->passwordEdit1->text() == previous.password);
    EXPECT_TRUE(form->passwordEdit2->text() == previous.password);
    EXPECT_EQ(form->editWatermarkPath->text(), previous.path);
    EXPECT_EQ(form->editWatermarkX->text(), previous.x);
    form->reject();
}

TEST_F(SettingsDialog, TheCloseBoxStoresNothing)
{
    storeAndLoad(previous);
    const QByteArray before = store.fileText();
    open();
    form->passwordEdit1->setText(QStringLiteral("x"));
    form->passwordEdit2->setText(QStringLiteral("x"));
    // Closing the window goes through QDialog's own close handling, which rejects, so it must act
    // like Cancel and drop the typed password.
    form->close();
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_EQ(store.fileText(), before);
    EXPECT_TRUE(host.password == previous.password);
}

// ---- a failed write -------------------------------------------------------------------

TEST_F(SettingsDialog, AFailedPasswordWriteIsShownAndNothingAfterItIsDone)
{
    storeAndLoad(previous);
    open();
    form->passwordEdit1->setText(QStringLiteral("new-one"));
    form->passwordEdit2->setText(QStringLiteral("new-one"));
    QTest::mouseClick(form->cmd_no_watermark, Qt::LeftButton);
    // Broken only after the form is filled and edited, so the failure hits the first write that OK
    // makes, the password's.
    breakStore();
    pressOk();
    // The settings path is put back first, so that the stored values below are read from the
    // original file.
    repairStore();
    // An assertion that ends the test, since the next line takes the first error and the list must
    // not be empty there.
    ASSERT_EQ(host.errors.size(), 1);
    // The system's text for a path that leads through a plain file, which is what breakStore sets
    // up.
    EXPECT_TRUE(host.errors.constFirst().startsWith(QStringLiteral("Not a directory"))) << host.errors.constFirst().toStdString();
    EXPECT_TRUE(host.lockCalls.isEmpty());
    EXPECT_TRUE(host.password == previous.password);
    EXPECT_EQ(host.path, previous.path);
    EXPECT_EQ(storedValues(), previous);
    // The error does not keep the dialog open: it closes with the accepted result although nothing
    // was saved.
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(SettingsDialog, AWriteFailingAfterThePasswordKeepsThePasswordAndStopsTheRest)
{
    storeAndLoad(previous);
    open();
    form->passwordEdit1->setText(QStringLiteral("new-one"));
    form->passwordEdit2->setText(QStringLiteral("new-one"));
    QTest::mouseClick(form->cmd_no_watermark, Qt::LeftButton);
    form->editWatermarkX->setText(QStringLiteral("9"));
    // Saving the password calls setSettingsButtonLocked before the path is written, so the hook
    // breaks the store exactly between these two writes.
    host.onLock = [this] { breakStore(); };  // between the password and the path
    pressOk();
    repairStore();
    EXPECT_EQ(host.errors.size(), 1);
    EXPECT_EQ(host.lockCalls, QList<bool>{true});
    // There is no rollback: the password saved before the failure stays in both store and host,
    // while path and offset keep their old values in both.
    EXPECT_TRUE(host.password == QStringLiteral("new-one"));
    EXPECT_TRUE(storedValues().password == QStringLiteral("new-one"));
    EXPECT_EQ(storedValues().path, previous.path);
    EXPECT_EQ(storedValues().x, previous.x);
    EXPECT_EQ(host.path, previous.path);
    EXPECT_EQ(host.x, previous.x);
    EXPECT_EQ(form->result(), QDialog::Accepted);
}

TEST_F(SettingsDialog, AFailedWriteAfterAMismatchStopsTheWatermarkToo)
{
    storeAndLoad(previous);
    open();
    form->passwordEdit1->setText(QStringLiteral("one"));
    QTest::mouseClick(form->cmd_no_watermark, Qt::LeftButton);
    // The mismatch message appears before any later write, so breaking the store here lets the
    // message through and makes the first write after it fail.
    host.onMessage = [this] { breakStore(); };
    pressOk();
    repairStore();
    EXPECT_EQ(host.messages.size(), 1);
    EXPECT_EQ(host.errors.size(), 1);
    // The Reset click had emptied the path edit, so an unchanged path shows that the watermark was
    // not saved after the error.
    EXPECT_EQ(storedValues(), previous);
    EXPECT_EQ(host.path, previous.path);
    EXPECT_EQ(form->result(), QDialog::Accepted);
}

// ---- the picture dialog ---------------------------------------------------------------

TEST(PictureDialog, FiltersThePictureTypesQtLoadsPngAmongThem)
{
    const QString filter = TsettingsForm::pictureFilter();
    EXPECT_TRUE(filter.startsWith(QStringLiteral("Pictures (")));
    EXPECT_TRUE(filter.contains(QStringLiteral("*.png")));
    // The list depends on the image plugins installed, so the expected types are asked from Qt at
    // run time. Each one must appear in small letters, for example as *.png.
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        EXPECT_TRUE(filter.contains(QStringLiteral("*.") + QString::fromLatin1(format).toLower())) << format.constData();
}

TEST(PictureDialog, IsAnOpenDialogForOneFileWithAPreview)
{
    // Here the store mainly lends its private folder for the sample files; the host is needed to
    // build the form.
    IsolatedSettingsStore store;
    RecordingHost host;
    TsettingsForm form(host);
    // The caller owns the returned dialog. It is declared after the form and so destroyed before
    // it.
    const std::unique_ptr<QFileDialog> dialog(form.createOpenPictureDialog());
    EXPECT_EQ(dialog->objectName(), QStringLiteral("OpenPictureDialog1"));
    // The preview is a child widget of the dialog, which a native platform dialog could not hold.
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_TRUE(dialog->nameFilters().constFirst().contains(QStringLiteral("*.png")));

    auto* preview = dialog->findChild<QLabel*>(QStringLiteral("picturePreview"));
    ASSERT_NE(preview, nullptr);
    // Twice as wide as high, so that a preview with kept proportions can be checked by a simple
    // ratio below; the half-transparent fill needs a format with alpha.
    QImage picture(400, 200, QImage::Format_ARGB32);
    picture.fill(QColor(20, 120, 200, 128));
    const QString png = store.root() + QStringLiteral("/mark.png");
    ASSERT_TRUE(picture.save(png));
    const QString text = store.root() + QStringLiteral("/notes.txt");
    {
        // The inner block closes the file, so its content is on disk before the dialog is told
        // about it.
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("no picture");
    }

    // The signal is raised by hand as if the user had selected the file; the dialog is not shown
    // in this test.
    Q_EMIT dialog->currentChanged(png);
    ASSERT_FALSE(preview->pixmap().isNull());
    EXPECT_LE(preview->pixmap().width(), preview->width());
    EXPECT_LE(preview->pixmap().height(), preview->height());
    EXPECT_EQ(preview->pixmap().width(), 2 * preview->pixmap().height());  // proportions kept
    // A file that is not a picture must also clear the preview left by the one selected before.
    Q_EMIT dialog->currentChanged(text);
    EXPECT_TRUE(preview->pixmap().isNull());

    // What a job refuses shows no preview, and a pipe or a device is never opened.
    std::unique_ptr<WatchedPipe> pipe;
    // The pipe is handed out through the second argument and outlives the loop, so that it can be
    // asked afterwards whether it was opened.
    for (const auto& refused : picture_files::makeRefusedPictures(store.root(), pipe)) {
        // A good picture is shown before each refused one. Without that, the empty preview from
        // the previous round would make the check below pass by itself.
        Q_EMIT dialog->currentChanged(png);
        ASSERT_FALSE(preview->pixmap().isNull());
        Q_EMIT dialog->currentChanged(refused.path);
        // An empty preview is demanded just for the entries with this flag; for the others the
        // selection is made but its result is not checked.
        if (refused.beforeReading) {
            EXPECT_TRUE(preview->pixmap().isNull()) << refused.name;
        }
    }
    EXPECT_FALSE(pipe->opened()) << "the pipe was opened";
}

}  // namespace
