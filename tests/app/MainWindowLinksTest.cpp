// The About page's links and the update notice of the real window. Opened addresses
// are caught by a URL handler, so no browser is ever started.

#include "FormTestSupport.h"

#include "app/LinkLabel.h"

#include "FolioweaveBuild.h"

#include <QDesktopServices>
#include <QLabel>
#include <QUrl>
#include <QtTest/QTest>

namespace {

// Drives the real main window's About links and its update label while QDesktopServices hands
// opened addresses to a list instead of the desktop. The catcher holds the handlers for four
// schemes during its lifetime and appends each URL in the order it arrives. As a fixture member it
// exists before a test body calls createForm, so a click made there already finds it in place. The
// notice tests feed JSON text straight to the window and read the label's text and visibility
// back.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher()
    {
        for (const char* scheme : {"http", "https", "file", "ftp"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~UrlCatcher() override
    {
        // QDesktopServices keeps a pointer to the handler object, so the schemes have to be
        // released before this object is gone.
        for (const char* scheme : {"http", "https", "file", "ftp"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

class LinksTest : public MainWindowTest {
protected:
    UrlCatcher catcher;
};

TEST_F(LinksTest, AClickOnAnAboutLinkOpensItsAddress)
{
    createForm();
    QTest::mouseClick(form->link_website, Qt::LeftButton);
    QTest::mouseClick(form->LinkLabel1, Qt::LeftButton);
    QTest::mouseClick(form->LinkLabel1, Qt::RightButton);  // not a click on the link
    ASSERT_EQ(catcher.opened.size(), 2);
    EXPECT_EQ(catcher.opened[0], QUrl(QStringLiteral("https://" FOLIOWEAVE_WEB_HOST "/folioweave/")));
    EXPECT_EQ(catcher.opened[1], QUrl(QStringLiteral("https://" FOLIOWEAVE_WEB_HOST "/folioweave/support/")));
}

TEST_F(LinksTest, NoticeShowsANewerVersionInTheCurrentLanguageAndOpensOnlyAWebAddress)
{
    const QString data = makeDataFolder({
        {QStringLiteral("English.ini"), "MsgUpdateAvailable=New version available:\n"},
        {QStringLiteral("Deutsch.ini"), "MsgUpdateAvailable=Neue Version verfügbar:\n"},
    });
    createForm(data);
    UpdateNotice& notice = form->updateNotice();
    notice.setRunningVersion(QStringLiteral("1.2.3.4"));

    EXPECT_FALSE(notice.parseUpdateInfo(QStringLiteral("{\"version\":\"9.0\",\"url\":\"file:///home/user/update.bin\"}")));
    EXPECT_TRUE(form->labelUpdate->isHidden());

    ASSERT_TRUE(notice.parseUpdateInfo(QStringLiteral("{\"version\":\"1.3\",\"url\":\"https://downloads.example/fw\"}")));
    EXPECT_FALSE(form->labelUpdate->isHidden());
    EXPECT_EQ(form->labelUpdate->text(), QStringLiteral("New version available: 1.3"));

    // The label is rebuilt while showing: the wording changes with the language and the version
    // found earlier is kept.
    form->applyLanguage(QStringLiteral("Deutsch"));
    EXPECT_FALSE(form->labelUpdate->isHidden());
    EXPECT_EQ(form->labelUpdate->text(), QStringLiteral("Neue Version verfügbar: 1.3"));

    QTest::mouseClick(form->labelUpdate, Qt::LeftButton);
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0], QUrl(QStringLiteral("https://downloads.example/fw")));

    // A version that is not newer hides the notice again.
    ASSERT_TRUE(notice.parseUpdateInfo(QStringLiteral("{\"version\":\"1.2.3.9\",\"url\":\"https://downloads.example/fw\"}")));
    EXPECT_TRUE(form->labelUpdate->isHidden());
}

TEST_F(LinksTest, StoredZeroMeansNoCheckAtShowing)
{
    createForm();
    showForm();
    EXPECT_FALSE(form->updateChecker().isRunning());
    EXPECT_TRUE(form->labelUpdate->isHidden());
}

}  // namespace

#include "MainWindowLinksTest.moc"
