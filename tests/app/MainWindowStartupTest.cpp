// Creation and first showing of the main window: the settings it reads, the page it
// opens on, the sample file it inspects, and closing.

#include "FormTestSupport.h"

#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

namespace {

// Takes the main window through creation, first showing and closing, and checks what each step
// leaves behind. Creation reads the stored settings; showing inspects the sample file and, on a
// plain start, moves to the Split page. Stored values therefore have to be written before
// createForm, and a command line has to run between createForm and showForm. The last test runs
// the real event loop, because only there can closing the window be seen to end it.
class StartupTest : public MainWindowTest {};

TEST_F(StartupTest, PlainStartOpensOnTheSplitPageAfterInspectingTheSampleQuietly)
{
    createForm();
    EXPECT_EQ(form->PageControl1->currentWidget(), form->TabAbout) << "the design-time page until shown";
    showForm();
    EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSplit);
    EXPECT_TRUE(prompts.events.isEmpty()) << prompts.events.join('\n').toStdString();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Folioweave"));
    EXPECT_FALSE(form->engines().Pdf.Active()) << "the inspection leaves Pdf closed";
}

TEST_F(StartupTest, CommandLineStartLeavesThePageItChose)
{
    const QString file = makePdf(path("a.pdf"), 2);
    createForm();
    // The command line has already chosen its page when the window is shown, so showForm must
    // leave the Merge page alone instead of going to Split as in a plain start.
    const CommandLineOutcome merge = form->_runCommandLine({QStringLiteral("-m"), file});
    EXPECT_FALSE(merge.exitNow);
    showForm();
    EXPECT_TRUE(form->_isCommandLine);
    EXPECT_EQ(form->PageControl1->currentWidget(), form->TabMerge);
    EXPECT_EQ(form->model()._merge_files_count, 1);

    // The first window is destroyed before the second is made, so the -s run starts with empty
    // lists and the design-time page.
    form.reset();
    createForm();
    form->_runCommandLine({QStringLiteral("-s"), file});
    showForm();
    EXPECT_EQ(form->PageControl1->currentWidget(), form->TabAbout) << "-s does not bring the Split page forward";
    EXPECT_EQ(form->model()._split_files_count, 1);
}

TEST_F(StartupTest, MissingSampleShowsTheInspectionMessagesAndTheWindowStillOpens)
{
    createForm(makeDataFolder({{QStringLiteral("English.ini"), "GridPassword=Password\n"}}, /*withSample=*/false));
    showForm();
    const QStringList messages = prompts.messages();
    // One missing sample gives two messages, and their order is checked as well: the plain one
    // first, then the one with the advice about encoding.
    ASSERT_EQ(messages.size(), 2) << prompts.events.join('\n').toStdString();
    EXPECT_EQ(messages[0], QStringLiteral("File not found or could not be opened"));
    EXPECT_EQ(
        messages[1],
        QStringLiteral("File not found or could not be opened; Please save the file with a different encoding and then retry."));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSplit);
}

struct LockCase {
    const char* storedPassword;
    bool locked;
};

void PrintTo(const LockCase& c, std::ostream* out)
{
    *out << '"' << c.storedPassword << '"';
}

// Joins the window fixture with a parameter, so each LockCase gets a freshly set up test.
class PadlockTest : public StartupTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(PadlockTest, PadlockFollowsTheStoredPasswordFromTheStart)
{
    // For the empty case nothing is written, so the window meets an absent value. The single space
    // of the third case is written and counts as a password: the text is not trimmed.
    if (*GetParam().storedPassword)
        IsolatedSettingsStore::write(QStringLiteral("outputPdfPassword"), QString::fromLatin1(GetParam().storedPassword));
    createForm();
    EXPECT_EQ(form->_outputPdfPassword, QString::fromLatin1(GetParam().storedPassword));
    EXPECT_EQ(form->settingsButtonLocked(), GetParam().locked);
    const QToolButton* expected = GetParam().locked ? form->glyphLocked : form->glyphUnlocked;
    EXPECT_EQ(form->settingsButton->icon().cacheKey(), expected->icon().cacheKey());
    // If both pictures shared one cacheKey, the comparisons before and after would hold whichever
    // picture the button carried.
    EXPECT_NE(form->glyphLocked->icon().cacheKey(), form->glyphUnlocked->icon().cacheKey());
    EXPECT_FALSE(form->settingsButton->icon().isNull());

    // The dialog switches the picture through the window.
    form->setSettingsButtonLocked(!GetParam().locked);
    expected = !GetParam().locked ? form->glyphLocked : form->glyphUnlocked;
    EXPECT_EQ(form->settingsButton->icon().cacheKey(), expected->icon().cacheKey());
}

INSTANTIATE_TEST_SUITE_P(Passwords, PadlockTest,
                         ::testing::Values(LockCase{"", false}, LockCase{"s3cret", true}, LockCase{" ", true}),
                         [](const auto& testInfo) {
                             // Gives None0, Stored1 and Stored2. The index is needed because test
                             // names must be unique and two cases are locked.
                             return std::string(testInfo.param.locked ? "Stored" : "None") + std::to_string(testInfo.index);
                         });

TEST_F(StartupTest, ProtectionFieldsComeFromTheStoreAndAbsentValuesReadEmpty)
{
    IsolatedSettingsStore::write(QStringLiteral("watermarkPath"), QStringLiteral("/pictures/mark.png"));
    // Stored as an integer but held by the window as the text "40", while watermarkY, which is not
    // stored, reads as an empty string.
    IsolatedSettingsStore::write(QStringLiteral("watermarkX"), 40, rdtInteger);
    createForm();
    EXPECT_EQ(form->_watermarkPath, QStringLiteral("/pictures/mark.png"));
    EXPECT_EQ(form->_watermarkX, QStringLiteral("40"));
    EXPECT_EQ(form->_watermarkY, QString());
    EXPECT_EQ(form->_outputPdfPassword, QString());
    EXPECT_FALSE(form->_isCommandLine);
    EXPECT_FALSE(form->_isCommandLineSilent);
    EXPECT_EQ(form->model()._merge_selected_row, -1);
    EXPECT_EQ(form->model()._merge_files_count, 0);
    EXPECT_TRUE(form->acceptDrops());
}

TEST_F(StartupTest, ClosingTheWindowEndsTheMessageLoop)
{
    createForm();
    showForm();
    // The zero timer fires once exec() below is running. Closing the window directly at this point
    // would come before there is a loop to end.
    QTimer::singleShot(0, form.get(), [this] { form->close(); });
    // A safety net so a window that does not quit fails instead of hanging the run.
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        // Exit code 1 makes the check on exec() fail as well, so a timeout cannot pass for a
        // normal end.
        QCoreApplication::exit(1);
    });
    guard.start(30000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(timedOut);
}

}  // namespace
