// A job started from its button: the wait cursor while it runs, the window's input
// held back, and a close of the window asked for meanwhile carried out after the
// job and its messages.

#include "FormTestSupport.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

namespace {

// Records, with every message and error, what the window looked like meanwhile.
class WatchingPrompts : public ScriptedPrompts {
public:
    // Set once the form exists. While it is null, state() reports the window as closed, the same
    // as for a hidden one.
    QWidget* window = nullptr;

    void showMessage(const QString& text) override
    {
        // The base class records the text first, so the state line follows the message it belongs
        // to. The test below relies on this order: it expects the message at index 2 of the events
        // and its state at index 3.
        ScriptedPrompts::showMessage(text);
        events << state();
    }
    void showError(const QString& text) override
    {
        ScriptedPrompts::showError(text);
        events << state();
    }

    // Names the application's override cursor. Qt returns null when none is set, which gives
    // "none"; "arrow" therefore means that an arrow was set on purpose over the wait cursor.
    static QString cursor()
    {
        const QCursor* shown = QApplication::overrideCursor();
        if (!shown)
            return QStringLiteral("none");
        return shown->shape() == Qt::WaitCursor    ? QStringLiteral("wait")
               : shown->shape() == Qt::ArrowCursor ? QStringLiteral("arrow")
                                                   : QStringLiteral("other");
    }

private:
    // The two leading spaces mark the entry as belonging to the message or error before it.
    QString state() const
    {
        return QStringLiteral("  window %1, cursor %2").arg(window && window->isVisible() ? "open" : "closed", cursor());
    }
};

class BusyJobTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        FormTestServices services;
        // The form gets the watching prompts in place of the plain ones, so a test here has to
        // look at watching.events and not at prompts.events. The form needs the prompts to be
        // built and the prompts need the form to report on it, so the window pointer is filled in
        // afterwards.
        services.prompts = &watching;
        services.dialogs = &dialogs;
        services.dataFolder = shippedDataFolder();
        services.desktopLocale = desktopLocale;
        form = std::make_unique<TFormTest>(services);
        watching.window = form.get();
        showForm();
    }

    // At the job's first chance to handle events: what the window shows, a second
    // click on `button` and a close of the window.
    void duringTheJob(QAbstractButton* button)
    {
        // A zero timer fires when events are next handled, so the steps do not run here but inside
        // the job that the test starts next. Call this directly before the click on the job's
        // button: events handled in between would run the steps with no job under way. With the
        // form as context, the timer is dropped if the form goes first.
        QTimer::singleShot(0, form.get(), [this, button] {
            watching.events << QStringLiteral("during the job: running %1, cursor %2")
                                   .arg(form->jobRunning() ? "yes" : "no", WatchingPrompts::cursor());
            QTest::mouseClick(button, Qt::LeftButton);  // held back: no second run
            QTest::keyClick(form->split_base_filename, Qt::Key_X);
            // The job is still running, so the close is expected to leave the window visible; the
            // line recorded next shows that as "open".
            form->close();
            watching.events << QStringLiteral("closing: window %1").arg(form->isVisible() ? "open" : "closed");
        });
    }

    void listSplitFile(int pages)
    {
        // The answer has to be queued before the click, because the click opens the scripted
        // dialog and takes it at once.
        dialogs.openAnswers << QStringList{makePdf(path("report.pdf"), pages)};
        form->splitBtnAddFile->click();
    }

    void listTwoMergeFiles()
    {
        dialogs.openAnswers << QStringList{makePdf(path("a.pdf"), 2), makePdf(path("b.pdf"), 2)};
        form->mergeBtnAddFile->click();
    }

    void listTwoMixFiles()
    {
        // The two files come from two dialogs here, one answer for each click, while the merge
        // list takes both from a single answer.
        dialogs.openAnswers << QStringList{makePdf(path("a.pdf"), 4)};
        form->mixBtnAddFile->click();
        dialogs.openAnswers << QStringList{makePdf(path("b.pdf"), 4)};
        form->mixBtnAddFile->click();
    }

    WatchingPrompts watching;
};

// Split and mix handle events while their progress bar moves; merge shows none and
// takes the close when its message comes.
TEST_F(BusyJobTest, ACloseDuringAJobClosesTheWindowAfterTheJobAndItsMessage)
{
    // One row for each job: how to fill its list, which button runs it, which message ends it and
    // which file it writes first. The button is a pointer to a member, resolved on the form inside
    // the loop. The split of 40 pages numbers its output with two digits, hence report_01.pdf.
    const struct {
        const char* job;
        std::function<void()> list;
        QPushButton* TFormTest::*button;
        const char* doneKey;
        const char* firstOutput;
    } jobs[] = {
        {"split", [this] { listSplitFile(40); }, &TFormTest::cmd_split_run, "MsgSplitDone", "report_01.pdf"},
        {"merge", [this] { listTwoMergeFiles(); }, &TFormTest::cmd_merge, "MsgMergeDone", "output.pdf"},
        {"mix", [this] { listTwoMixFiles(); }, &TFormTest::cmd_mix_run, "MsgMixDone", "a_1.pdf"},
    };
    for (const auto& j : jobs) {
        SCOPED_TRACE(j.job);
        // All jobs share one form, and the round before has closed it, so it has to be shown
        // again. Pending events are handled and old entries cleared before the new round records
        // its own.
        form->show();
        QCoreApplication::processEvents();
        watching.events.clear();
        j.list();
        // Read after the files are listed, since adding a file to the split page fills this field.
        // The X typed during the job would make it differ.
        const QString baseName = form->split_base_filename->text();
        QPushButton* button = form.get()->*j.button;
        duringTheJob(button);
        // The click returns when the job and its message are over, so the checks below see the
        // final state.
        button->click();
        // The merge message goes on with the page count.
        const QString done = QStringLiteral("message: ") + form->_getTranslation(QString::fromLatin1(j.doneKey));
        // The message is cut to its translated start, so that one expected list fits every job. A
        // text that starts differently stays whole and shows up in the failed comparison.
        QStringList seen = watching.events;
        if (seen.size() > 2 && seen[2].startsWith(done))
            seen[2] = done;
        // The exact list also proves that the second click started nothing: another run would have
        // added its own entries. The message comes while the window is still open and under an
        // arrow cursor; the held close follows it.
        const QStringList expected{
            QStringLiteral("during the job: running yes, cursor wait"),
            QStringLiteral("closing: window open"),
            done,
            QStringLiteral("  window open, cursor arrow"),
        };
        EXPECT_EQ(seen.join('\n').toStdString(), expected.join('\n').toStdString());
        EXPECT_FALSE(form->isVisible()) << "closed when the job had ended";
        EXPECT_FALSE(form->jobRunning());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the cursor is restored";
        EXPECT_EQ(form->split_base_filename->text(), baseName) << "no key reached the window";
        EXPECT_GT(pageLabels(path(QString::fromLatin1(j.firstOutput))).size(), 0) << "the output is whole";
        QFile::remove(path(QString::fromLatin1(j.firstOutput)));
    }
}

TEST_F(BusyJobTest, AFailedJobRestoresTheCursorShowsItsErrorAndThenCloses)
{
    listTwoMergeFiles();
    // The folder does not exist, so the merge starts normally and fails when it writes its output.
    dialogs.saveAnswers << path("no-such-folder/out.pdf");
    form->cmd_merge_dest->click();
    // Queued after the destination has been chosen, so that the steps meet the merge and not the
    // dialog.
    duringTheJob(form->cmd_merge);
    form->cmd_merge->click();
    ASSERT_EQ(watching.errors().size(), 1) << watching.events.join('\n').toStdString();
    EXPECT_EQ(watching.events.first(), QStringLiteral("during the job: running yes, cursor wait"));
    // The last entry is the state recorded with the error. The wait cursor has been taken off by
    // then, where a finished job puts an arrow over it.
    EXPECT_EQ(watching.events.last(), QStringLiteral("  window open, cursor none")) << "the error shows without the wait cursor";
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(BusyJobTest, WithoutACloseTheWindowStaysAndTakesInputAgain)
{
    listSplitFile(3);
    form->cmd_split_run->click();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(watching.messages(), QStringList{form->_getTranslation(QStringLiteral("MsgSplitDone"))});
    // Qt gives the keyboard focus to a widget of the active window, so the window is activated
    // before the field asks for it.
    QApplication::setActiveWindow(form.get());
    form->split_base_filename->setFocus();
    // End puts the caret behind the text and drops any selection, so that the X is appended and
    // does not replace what was there. Without a modifier the key types a small x.
    QTest::keyClick(form->split_base_filename, Qt::Key_End);
    QTest::keyClick(form->split_base_filename, Qt::Key_X);
    EXPECT_TRUE(form->split_base_filename->text().endsWith(QLatin1Char('x')));

    form->close();  // no job: closes at once
    EXPECT_FALSE(form->isVisible());
}

}  // namespace
