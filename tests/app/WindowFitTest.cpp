// The main window fitted to a screen's free area: the fitting rule in a table, and
// the real window drawn smaller on a small screen.

#include "FormTestSupport.h"

#include "app/WindowFit.h"

#include <QHeaderView>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

namespace {

// The expected scales below divide by 1100 and 575, this client size; the window frame comes on
// top of it.
const QSize kClient(TFormTest::ClientWidth, TFormTest::ClientHeight);
const QMargins kFrame(2, 32, 2, 2);

QRect withFrame(const QRect& client, const QMargins& frame)
{
    // Margins grow the rectangle outwards, so a client at (102, 82) with kFrame has its outer
    // corner at (100, 50).
    return client.marginsAdded(frame);
}

TEST(WindowFitRule, ScalesDownOnlyWhatDoesNotFitAndCentresIt)
{
    // The scale is the tighter of the two directions after the frame is taken off, and at most 1.
    // For 1093x590 the room is 1089x556: 1089/1100 is 0.99 but 556/575 is 0.967, so the height
    // decides. With the panel on the left the width decides, 972/1100. The last row is 1100+4 by
    // 575+34, where nothing may shrink.
    const struct {
        const char* screen;
        QRect available;  // in the desktop's scaled pixels
        double scale;
    } cases[] = {
        {"1920x1080 at 100 %", QRect(0, 0, 1920, 1040), 1.0},
        {"1366x768 at 100 %", QRect(0, 0, 1366, 728), 1.0},
        {"1366x768 at 125 %", QRect(0, 0, 1093, 590), 556.0 / 575},
        {"1600x900 at 144 dpi", QRect(0, 27, 1067, 573), 539.0 / 575},
        {"1280x800 at 125 %, panel on the left", QRect(48, 0, 976, 640), 972.0 / 1100},
        {"a second screen right of the first", QRect(1920, 0, 1093, 590), 556.0 / 575},
        {"exactly the room", QRect(0, 0, 1104, 609), 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        const WindowFit::Fit fit = WindowFit::fit(kClient, kFrame, c.available);
        EXPECT_NEAR(fit.scale, c.scale, 0.002);
        EXPECT_NEAR(fit.client.width(), kClient.width() * c.scale, 1.0);
        EXPECT_NEAR(fit.client.height(), kClient.height() * c.scale, 1.0);
        const QRect outer = withFrame(fit.client, kFrame);
        EXPECT_TRUE(c.available.contains(outer)) << "nothing off the screen";
        // Both right() values are inclusive, so the two gaps compare directly. An odd remainder
        // cannot be halved, hence the one pixel allowed.
        EXPECT_LE(std::abs((outer.left() - c.available.left()) - (c.available.right() - outer.right())), 1) << "centred";
        EXPECT_LE(std::abs((outer.top() - c.available.top()) - (c.available.bottom() - outer.bottom())), 1) << "centred";
    }
}

TEST(WindowFitRule, BelowTheSmallestScaleTheWindowStaysReadableAtTheTopLeft)
{
    // The room here is 396x266, which would need a scale of 0.36. The expected 550x288 is half the
    // client size with 287.5 rounded up, so the window overhangs on the right and at the bottom.
    const QRect available(100, 50, 400, 300);
    const WindowFit::Fit fit = WindowFit::fit(kClient, kFrame, available);
    EXPECT_DOUBLE_EQ(fit.scale, WindowFit::MinimumScale);
    EXPECT_EQ(fit.client, QRect(QPoint(102, 82), QSize(550, 288)));  // the title bar on the screen
}

TEST(WindowFitRule, AScreenWithoutRoomLeavesTheWindowAsItIs)
{
    // With the frame taken off, the room is negative. That must give the full size and not the
    // smallest scale; the position is left open.
    const WindowFit::Fit fit = WindowFit::fit(kClient, kFrame, QRect(0, 0, 0, 0));
    EXPECT_DOUBLE_EQ(fit.scale, 1.0);
    EXPECT_EQ(fit.client.size(), kClient);
}

class WindowFitTest : public MainWindowTest {};

TEST_F(WindowFitTest, OnASmallScreenTheWholeWindowIsDrawnSmallerInsideTheFreeArea)
{
    createForm();
    // Read before fitToScreen(), which changes this font.
    const int pagePoints = form->PageControl1->font().pointSize();
    const QRect available(0, 0, 1093, 590);  // 1366 x 768 at 125 %, a panel at the bottom
    form->fitToScreen(available);
    // Measured from the resulting width, so the checks below follow the rounding the window really
    // got, about 0.967 here.
    const double scale = double(form->width()) / TFormTest::ClientWidth;
    EXPECT_LT(scale, 0.98);
    EXPECT_GT(scale, 0.95);
    EXPECT_EQ(form->minimumSize(), form->maximumSize()) << "still a fixed size";
    const QMargins frame = WindowFit::expectedFrame(*form);
    // pos() of a top-level window is the corner of its frame while size() is the client alone, so
    // the frame is added to the size only.
    const QRect outer(form->pos(), form->size().grownBy(frame));
    EXPECT_TRUE(available.contains(outer)) << "frame at " << outer.x() << "," << outer.y() << " " << outer.width() << "x"
                                           << outer.height();

    // Every part shrinks with the window: places, fonts, grid columns and rows, tabs.
    EXPECT_NEAR(form->cmd_merge->x(), 879 * scale, 1.5);
    EXPECT_NEAR(form->cmd_merge->width(), 158 * scale, 1.5);
    EXPECT_NEAR(form->settingsButton->x(), 1050 * scale, 1.5);
    EXPECT_NEAR(form->MergeStringGrid->columnWidth(1), 399 * scale, 1.5);
    EXPECT_NEAR(form->MergeStringGrid->verticalHeader()->defaultSectionSize(), 24 * scale, 1.0);
    EXPECT_NEAR(form->PageControl1->font().pointSizeF(), pagePoints * scale, 0.05);
    EXPECT_NEAR(form->PageControl1->tabBar()->tabRect(0).width(), 100 * scale, 1.5);
    // bottom() is inclusive: the last visible row is height() - 1.
    EXPECT_LE(form->StatusBar1->geometry().bottom(), form->height() - 1);
}

TEST_F(WindowFitTest, OnALargeScreenTheWindowKeepsItsSizeAndIsCentred)
{
    createForm();
    const QRect mergeButton = form->cmd_merge->geometry();
    const QRect available(0, 0, 1920, 1040);
    form->fitToScreen(available);
    EXPECT_EQ(form->size(), QSize(TFormTest::ClientWidth, TFormTest::ClientHeight));
    EXPECT_EQ(form->cmd_merge->geometry(), mergeButton);
    // pos() counts the left border and width() does not, so the sum falls slightly left of the
    // true centre. With a 2 pixel border it is 408 + 550 = 958 against 959.
    EXPECT_NEAR(form->pos().x() + form->width() / 2, available.center().x(), 3);
}

}  // namespace
