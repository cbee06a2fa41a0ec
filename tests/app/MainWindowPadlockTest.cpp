// The padlock on settingsButton tells the state of the output password: open with none,
// closed with one, and a warning padlock naming the reason while a stored password
// cannot be read back; mending it in Protect Documents closes the padlock again.

#include "FormTestSupport.h"

#include "app/UnitSettings.h"
#include "settings/DamagedSettingsCases.h"

#include <QComboBox>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QTextDocument>
#include <QToolButton>

namespace {

// Compares what settingsButton shows with an expected Padlock, for healthy settings, damaged ones
// and ones mended in the dialog. padlock() reads picture, tooltip and accessible texts off a live
// form, while normal() and warning() build the two expected shapes. The window takes its password
// state from the store when it is created, so a test writes the settings before createForm. Where
// a step changes the store later, the same comparison is made again with the new reason.
const QString ProtectTipEnglish = QStringLiteral("Protect Documents: password and watermark");
const QString ProtectTipGerman = QStringLiteral("Dokumente schützen: Passwort und Wasserzeichen");
const QString TroubleTipEnglish =
    QStringLiteral("Protect Documents: no file is written while the stored password cannot be read");
const QString TroubleTipGerman =
    QStringLiteral("Dokumente schützen: Es wird keine Datei geschrieben, solange das gespeicherte Passwort nicht "
                   "gelesen werden kann");
const QString TroubleTipItalian =
    QStringLiteral("Proteggi documenti: nessun file viene scritto finché la password salvata non può essere letta");

// What settingsButton shows, in words a failed comparison prints readably.
struct Padlock {
    QString picture;      // "closed", "open", "warning", or "unknown"
    QString tip;          // the tooltip as the user reads it
    QString name;         // accessible name
    QString description;  // accessible description

    // The comparison covers the four strings, so a stale accessible text fails a test just as a
    // wrong picture does.
    bool operator==(const Padlock&) const = default;
};

// GoogleTest finds this overload through the namespace of its argument, so it has to stay in the
// same namespace as Padlock.
void PrintTo(const Padlock& p, std::ostream* out)
{
    *out << "{" << p.picture.toStdString() << " | tip: " << p.tip.toStdString() << " | name: " << p.name.toStdString()
         << " | description: " << p.description.toStdString() << "}";
}

QImage pixels(const QIcon& icon)
{
    // One size and one pixel format, so that comparing two results compares what is drawn.
    // padlock() converts the resource files to the same format; their size is left alone, and
    // QImage equality takes size into account too.
    return icon.pixmap(QSize(24, 24)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

Padlock padlock(const TFormTest& form)
{
    const QIcon icon = form.settingsButton->icon();
    const struct {
        const char* picture;
        QToolButton* holder;
        const char* resource;
    } pictures[] = {
        {"closed", form.glyphLocked, ":/images/lock_closed.png"},
        {"open", form.glyphUnlocked, ":/images/lock_open.png"},
        {"warning", form.glyphPasswordTrouble, ":/images/lock_warning.png"},
    };
    // The picture stays "unknown" unless one of the three candidates matches, so a foreign icon
    // appears under that word in the failure message.
    Padlock shown{QStringLiteral("unknown"), form.settingsButton->toolTip(), form.settingsButton->accessibleName(),
                  form.settingsButton->accessibleDescription()};
    for (const auto& p : pictures) {
        const QImage resource = QImage(QString::fromLatin1(p.resource)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Three things must agree. The resource has to load, the button must carry the very icon
        // of the hidden holder (copies of a QIcon share their cacheKey), and the pixels must be
        // those of the resource. Without the last check, a holder given the wrong picture would
        // still pass.
        if (!resource.isNull() && icon.cacheKey() == p.holder->icon().cacheKey() && pixels(icon) == resource)
            shown.picture = QString::fromLatin1(p.picture);
    }
    // A tooltip set as HTML is reduced to its visible text, so that a line break in markup
    // compares equal to the newline warning() puts between heading and reason.
    if (Qt::mightBeRichText(shown.tip)) {
        QTextDocument document;
        document.setHtml(shown.tip);
        shown.tip = document.toPlainText();
    }
    return shown;
}

Padlock normal(const QString& picture, const QString& tip)
{
    // Without trouble the tip doubles as the accessible name and the description is empty, so a
    // reason left over from an earlier warning would fail the comparison.
    return {picture, tip, tip, QString()};
}

// The refusal the jobs give, without its closing "Nothing was written.".
QString reasonOf(PasswordTrouble trouble, const IsolatedSettingsStore& store)
{
    // The reason is cut out of the text the jobs use rather than written down again, so tooltip
    // and refusal are held to the same wording.
    const QString refusal = DamagedSettings::refusal(trouble, store);
    const QString closing = QStringLiteral(" Nothing was written.");
    // ASSERT needs a function returning void, so this is an EXPECT. If the closing is absent, the
    // failure is recorded and the text returned is cut in the wrong place.
    EXPECT_TRUE(refusal.endsWith(closing)) << refusal.toStdString();
    return refusal.chopped(closing.size());
}

Padlock warning(const QString& heading, const QString& reason)
{
    return {QStringLiteral("warning"), heading + QLatin1Char('\n') + reason, heading, reason};
}

class PadlockTest : public MainWindowTest {};

TEST_F(PadlockTest, ThePicturesDiffer)
{
    createForm();
    const QImage closed = pixels(form->glyphLocked->icon());
    const QImage open = pixels(form->glyphUnlocked->icon());
    const QImage trouble = pixels(form->glyphPasswordTrouble->icon());
    // A null image would differ from both others and let the two comparisons below succeed without
    // any picture.
    ASSERT_FALSE(trouble.isNull());
    EXPECT_NE(trouble, closed);
    EXPECT_NE(trouble, open);
    EXPECT_TRUE(form->glyphPasswordTrouble->isHidden());
}

TEST_F(PadlockTest, WithoutTroubleTheStoredPasswordPicksTheClosedOrOpenPadlock)
{
    const struct {
        const char* label;
        QString password;
        QString language;
        Padlock expected;
    } cases[] = {
        {"no password", QString(), QStringLiteral("English"), normal(QStringLiteral("open"), ProtectTipEnglish)},
        {"a password", QStringLiteral("s3cret"), QStringLiteral("English"), normal(QStringLiteral("closed"), ProtectTipEnglish)},
        {"a password, in German", QStringLiteral("s3cret"), QStringLiteral("German"),
         normal(QStringLiteral("closed"), ProtectTipGerman)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        IsolatedSettingsStore caseStore;
        IsolatedSettingsStore::write(QStringLiteral("Language"), c.language);
        // Without a password nothing is written, so the first case runs with the value absent from
        // the store, not stored as empty text.
        if (!c.password.isEmpty())
            IsolatedSettingsStore::write(QStringLiteral("outputPdfPassword"), c.password);
        createForm();
        ASSERT_EQ(form->_outputPasswordTrouble, PasswordTrouble::None);
        EXPECT_EQ(padlock(*form), c.expected);
        // The window goes before caseStore leaves its scope, so it does not outlive the settings
        // it was created from.
        form.reset();
    }
}

TEST_F(PadlockTest, EveryTroubleAtStartShowsTheWarningPadlockWithTheReason)
{
    for (const DamagedSettingsCase& c : DamagedSettings::cases()) {
        SCOPED_TRACE(c.label);
        IsolatedSettingsStore caseStore;
        c.prepare(caseStore);
        createForm();
        ASSERT_EQ(form->_outputPasswordTrouble, c.trouble);
        // Where the damage leaves no language to read, a first start speaks the desktop's English.
        const QString heading = c.language == QStringLiteral("German") ? TroubleTipGerman : TroubleTipEnglish;
        // The refusal is worked out from caseStore, the store this case damaged, not from the
        // fixture's own store.
        EXPECT_EQ(padlock(*form), warning(heading, reasonOf(c.trouble, caseStore)));
        form.reset();
    }
}

TEST_F(PadlockTest, ChoosingALanguageOverADamagedFileNamesTheCopyInTheNewLanguage)
{
    // The line "[Extra" lacks its closing bracket, and this file counts as damaged. The language
    // stands before that line and is still read, which is why the first warning is in German.
    store.writeFile("[General]\nLanguage=German\n[Extra\noutputPdfPassword=old\n");
    createForm();
    EXPECT_EQ(padlock(*form), warning(TroubleTipGerman, reasonOf(PasswordTrouble::SettingsFileDamaged, store)));

    form->language_selector->setCurrentIndex(form->language_selector->findText(QStringLiteral("Italian")));
    form->language_selectorChange();  // the user's own choice; the damaged file is set aside
    // Saving the new language moves the trouble from SettingsFileDamaged to LostWithDamagedFile.
    // The password is still unread, so the warning stays, now with the other reason and an Italian
    // heading.
    ASSERT_EQ(form->_outputPasswordTrouble, PasswordTrouble::LostWithDamagedFile);
    EXPECT_EQ(padlock(*form), warning(TroubleTipItalian, reasonOf(PasswordTrouble::LostWithDamagedFile, store)));
}

TEST_F(PadlockTest, SettingThePasswordAgainInTheDialogEndsTheWarning)
{
    const struct {
        const char* label;
        QByteArray settings;
        bool setAside;  // the language is chosen first, which sets the damaged file aside
        QString password;
        Padlock expected;
    } cases[] = {
        {"damaged file, new password", "[General]\nLanguage=German\n[Extra\noutputPdfPassword=old\n", false,
         QStringLiteral("mended-1"), normal(QStringLiteral("closed"), ProtectTipGerman)},
        {"damaged file, no password any more", "[General]\nLanguage=German\n[Extra\noutputPdfPassword=old\n", false, QString(),
         normal(QStringLiteral("open"), ProtectTipGerman)},
        {"file set aside, new password", "[General]\nLanguage=German\n[Extra\noutputPdfPassword=old\n", true,
         QStringLiteral("mended-2"), normal(QStringLiteral("closed"), ProtectTipGerman)},
        {"value of another type, new password",
         "[General]\nLanguage=German\noutputPdfPassword=1234\n\n[ValueTypes]\noutputPdfPassword=REG_DWORD\n", false,
         QStringLiteral("mended-3"), normal(QStringLiteral("closed"), ProtectTipGerman)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        IsolatedSettingsStore caseStore;
        caseStore.writeFile(c.settings);
        // The prompts belong to the fixture and outlive each case, unlike the store and the
        // window, so messages of an earlier case have to be cleared before errors are checked.
        prompts.events.clear();
        createForm();
        if (c.setAside) {
            form->language_selectorChange();  // German again, written over the damaged file
            ASSERT_EQ(form->_outputPasswordTrouble, PasswordTrouble::LostWithDamagedFile);
        }
        // Makes sure the case really starts from a warning; otherwise the closed or open padlock
        // expected at the end would prove nothing.
        ASSERT_EQ(padlock(*form).picture, QStringLiteral("warning"));

        TsettingsForm protect(*form);
        // Both fields get the same text because a mismatch leaves the password unread, as the next
        // test shows. Two empty fields count as "no password" and lead to the open padlock.
        protect.passwordEdit1->setText(c.password);
        protect.passwordEdit2->setText(c.password);
        protect.Command2Click();
        EXPECT_TRUE(prompts.errors().isEmpty()) << prompts.errors().join('\n').toStdString();
        EXPECT_EQ(form->_outputPasswordTrouble, PasswordTrouble::None);
        EXPECT_EQ(padlock(*form), c.expected);
        form.reset();
    }
}

TEST_F(PadlockTest, PasswordsThatDoNotMatchKeepTheWarningWhichThenNamesTheCopy)
{
    store.writeFile("[General]\nLanguage=German\n[Extra\noutputPdfPassword=old\n");
    createForm();
    TsettingsForm protect(*form);
    protect.passwordEdit1->setText(QStringLiteral("one"));
    protect.passwordEdit2->setText(QStringLiteral("other"));
    protect.Command2Click();  // the password stays unread; the watermark written sets the file aside
    // The copy proves that the click wrote settings although the passwords differ. The reason must
    // therefore have moved on to LostWithDamagedFile.
    ASSERT_TRUE(QFileInfo::exists(store.settingsFile() + QStringLiteral(".bak")));
    EXPECT_EQ(padlock(*form), warning(TroubleTipGerman, reasonOf(PasswordTrouble::LostWithDamagedFile, store)));
}

}  // namespace
