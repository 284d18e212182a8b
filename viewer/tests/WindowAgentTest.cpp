/*
 * Tests TrWindowAgent, which makes a top-level widget frameless and handles its title bar and
 * edges itself: dragging the title bar moves the window, dragging near an edge resizes it within
 * the size limits, and a double click on the title toggles maximised. The fixture builds a window,
 * calls setup, then setTitleBar, setSystemButton and setHitTestVisible, and only then shows it.
 * Events are sent through the window's QWindow: presses in window coordinates, moves and releases
 * in global ones. The static edgesAt and resizedGeometry are checked apart from any window, with
 * tables of cases.
 */
#include "TrWindowAgent.h"

#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <climits>
#include <memory>

namespace {

// A frameless window as the viewer builds them: a title bar with a menu button (hit-test visible)
// and a close button (system button), a body below. Pointer events go through the window system,
// as a person's would; offscreen, startSystemMove/Resize refuse, so the agent's own moving is used.
class WindowAgentTest : public ::testing::Test {
protected:
    // Builds a 400x300 window at (100,120) with a 40-pixel title bar over a body that takes the
    // rest. Zero outer margins put the title bar at the window's top-left, which titleSpot and the
    // edge tests rely on.
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        titleBar = new QWidget;
        titleBar->setFixedHeight(40);
        auto* row = new QHBoxLayout(titleBar);
        row->setContentsMargins(20, 5, 20, 5);
        menu = new QPushButton("File");
        closeButton = new QPushButton("x");
        row->addWidget(menu);
        row->addStretch();
        row->addWidget(closeButton);
        body = new QWidget;
        layout->addWidget(titleBar);
        layout->addWidget(body, 1);
        window->setMinimumSize(200, 150);
        // The 200x150 minimum is the limit the edge-drag test shrinks the window down to.
        window->setGeometry(100, 120, 400, 300);

        // The agent is a child of the window, so it is deleted when the unique_ptr destroys the
        // window.
        agent = new TrWindowAgent(window.get());
        ASSERT_TRUE(agent->setup(window.get()));
        agent->setTitleBar(titleBar);
        agent->setSystemButton(TrWindowAgent::Close, closeButton);
        agent->setHitTestVisible(menu);
        window->show();
        // Waits for exposure so mapToGlobal and event delivery use the window's real position.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    QWindow* handle() const { return window->windowHandle(); }
    // The centre of w in window coordinates, which press and mouseDClick on the handle expect.
    QPoint centreOf(QWidget* w) const { return w->mapTo(window.get(), w->rect().center()); }
    // An empty spot of the title bar.
    QPoint titleSpot() const { return QPoint(window->width() / 2, titleBar->height() / 2); }

    // Pointer moves are given in global coordinates, since the window moves under the pointer.
    void press(QPoint local) { QTest::mousePress(handle(), Qt::LeftButton, {}, local); }
    // The global point is converted at each call with the window's current position, so a fixed
    // global target stays fixed while the window moves.
    void moveToGlobal(QPoint global) { QTest::mouseMove(handle(), handle()->mapFromGlobal(global)); }
    void releaseAtGlobal(QPoint global)
    {
        QTest::mouseRelease(handle(), Qt::LeftButton, {}, handle()->mapFromGlobal(global));
    }

    std::unique_ptr<QWidget> window;
    QWidget* titleBar = nullptr;
    QPushButton* menu = nullptr;
    QPushButton* closeButton = nullptr;
    QWidget* body = nullptr;
    TrWindowAgent* agent = nullptr;
};

// Setup ORs in FramelessWindowHint and keeps every other flag, the stay-on-top and maximise-button
// hints included. It then refuses a null widget and a child widget, and window() still reports the
// first window.
TEST(WindowAgentSetup, AddsFramelessAndKeepsEveryOtherFlag)
{
    QWidget window(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    const Qt::WindowFlags before = window.windowFlags();
    TrWindowAgent agent(&window);
    ASSERT_TRUE(agent.setup(&window));
    EXPECT_EQ(window.windowFlags(), before | Qt::FramelessWindowHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMaximizeButtonHint);

    QWidget child(&window);
    EXPECT_FALSE(agent.setup(nullptr));
    EXPECT_FALSE(agent.setup(&child));
    EXPECT_EQ(agent.window(), &window);
}

TEST_F(WindowAgentTest, TitleDragMovesTheWindowByThePointersMovement)
{
    // Each expected position is the start plus the pointer's offset from the grip: moving to
    // grip+(37,21) puts the window at start+(37,21), and the next move is again measured from the
    // grip, not from the previous step.
    const QPoint start = window->pos();
    const QPoint grip = handle()->mapToGlobal(titleSpot());
    press(titleSpot());
    moveToGlobal(grip + QPoint(37, 21));
    EXPECT_EQ(window->pos(), start + QPoint(37, 21));
    moveToGlobal(grip + QPoint(-50, 90));
    EXPECT_EQ(window->pos(), start + QPoint(-50, 90));
    releaseAtGlobal(grip + QPoint(-50, 90));

    // Once released, the pointer moves alone.
    const QPoint after = window->pos();
    moveToGlobal(grip + QPoint(200, 200));
    EXPECT_EQ(window->pos(), after);
    // An unchanged size shows the drag only moved the window.
    EXPECT_EQ(window->size(), QSize(400, 300));
}

TEST_F(WindowAgentTest, DragsStillWorkAfterTheWindowIsMadeAgain)
{
    // New flags make a new QWindow; the agent follows it.
    window->setWindowFlags(window->windowFlags() | Qt::WindowStaysOnTopHint);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    const QPoint start = window->pos();
    const QPoint grip = handle()->mapToGlobal(titleSpot());
    press(titleSpot());
    moveToGlobal(grip + QPoint(15, 25));
    releaseAtGlobal(grip + QPoint(15, 25));
    EXPECT_EQ(window->pos(), start + QPoint(15, 25));
}

// Setup runs after show here, and the window must remain visible and frameless.
TEST(WindowAgentSetup, AShownWindowStaysShown)
{
    QWidget window;
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    TrWindowAgent agent(&window);
    ASSERT_TRUE(agent.setup(&window));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
}

TEST_F(WindowAgentTest, SystemButtonsAndHitTestVisibleControlsKeepTheirClicksAndAreNoDrags)
{
    const QPoint start = window->pos();
    // Each button gets a press, a small move still within it, and a release, which must click it
    // once and leave the window in place.
    for (QPushButton* button : {closeButton, menu}) {
        SCOPED_TRACE(button->text().toStdString());
        QSignalSpy clicked(button, &QPushButton::clicked);
        const QPoint spot = centreOf(button);
        const QPoint global = handle()->mapToGlobal(spot);
        press(spot);
        moveToGlobal(global + QPoint(2, 1)); // still on the button
        releaseAtGlobal(global + QPoint(2, 1));
        EXPECT_EQ(window->pos(), start);
        EXPECT_EQ(clicked.count(), 1);
    }
    // Neither does the body move the window.
    const QPoint spot = centreOf(body);
    // The body's centre is neither title bar nor near an edge, so dragging from it moves nothing.
    press(spot);
    moveToGlobal(handle()->mapToGlobal(spot) + QPoint(40, 40));
    releaseAtGlobal(handle()->mapToGlobal(spot) + QPoint(40, 40));
    EXPECT_EQ(window->pos(), start);
}

TEST_F(WindowAgentTest, AButtonNoLongerHitTestVisibleIsPartOfTheTitleBar)
{
    // With hit-test visibility off, the menu's area counts as title bar and a drag from it moves
    // the window by (30,0).
    agent->setHitTestVisible(menu, false);
    EXPECT_FALSE(agent->isHitTestVisible(menu));
    const QPoint start = window->pos();
    const QPoint global = handle()->mapToGlobal(centreOf(menu));
    press(centreOf(menu));
    moveToGlobal(global + QPoint(30, 0));
    releaseAtGlobal(global + QPoint(30, 0));
    EXPECT_EQ(window->pos(), start + QPoint(30, 0));
}

TEST_F(WindowAgentTest, DoubleClickOnTheTitleMaximisesAndRestores)
{
    const QRect normal = window->geometry();
    QTest::mouseDClick(handle(), Qt::LeftButton, {}, titleSpot());
    // Maximising may finish later through the window system, so the test waits up to 2000 ms
    // instead of checking at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isMaximized(); }, 2000));
    // A maximised window is neither moved nor resized by the pointer.
    const QRect maximised = window->geometry();
    press(titleSpot());
    moveToGlobal(handle()->mapToGlobal(titleSpot()) + QPoint(30, 30));
    releaseAtGlobal(handle()->mapToGlobal(titleSpot()) + QPoint(30, 30));
    // The whole geometry is compared, so the drag neither moved nor resized the maximised window.
    EXPECT_EQ(window->geometry(), maximised);

    QTest::mouseDClick(handle(), Qt::LeftButton, {}, titleSpot());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isMaximized(); }, 2000));
    // Restoring must give back exactly the geometry from before maximising.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->geometry() == normal; }, 2000));

    // Not on a system button, nor on the body.
    QTest::mouseDClick(handle(), Qt::LeftButton, {}, centreOf(closeButton));
    QTest::mouseDClick(handle(), Qt::LeftButton, {}, centreOf(body));
    // Events are processed before the check, so a maximise triggered by either double click would
    // already show.
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->isMaximized());
}

TEST(WindowAgentMaximise, WindowsThatCannotMaximiseIgnoreTheDoubleClick)
{
    // A dialog has no maximise button; a fixed-size window cannot grow.
    QDialog dialog;
    QWidget fixed;
    fixed.setFixedSize(300, 200);
    // Each window gets a 300x40 title child at its top, and the double click at (150,20) falls
    // inside it.
    for (QWidget* window : {static_cast<QWidget*>(&dialog), &fixed}) {
        auto* title = new QWidget(window);
        title->setGeometry(0, 0, 300, 40);
        auto* agent = new TrWindowAgent(window);
        ASSERT_TRUE(agent->setup(window));
        agent->setTitleBar(title);
        window->resize(300, 200);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(150, 20));
        QCoreApplication::processEvents();
        EXPECT_FALSE(window->isMaximized());
        // Hiding each window before the next is shown keeps the second case from testing against
        // the first.
        window->hide();
    }
}

TEST_F(WindowAgentTest, EdgeDragsResizeAndStopAtTheMinimumSize)
{
    const QRect start = window->geometry();
    // Right edge: the left side stays.
    const QPoint right(window->width() - 2, 150);
    const QPoint rightGlobal = handle()->mapToGlobal(right);
    press(right);
    moveToGlobal(rightGlobal + QPoint(50, 0));
    EXPECT_EQ(window->geometry(), QRect(start.x(), start.y(), 450, 300));
    moveToGlobal(rightGlobal + QPoint(-1000, 0));
    // A -1000 move would give a negative width; it stops at the 200 minimum with the left side
    // fixed.
    EXPECT_EQ(window->geometry(), QRect(start.x(), start.y(), 200, 300));
    releaseAtGlobal(rightGlobal + QPoint(-1000, 0));

    // Top-left corner: the bottom-right corner stays, both sides stop at the minimum.
    const QRect before = window->geometry();
    const QPoint corner(1, 1);
    const QPoint cornerGlobal = handle()->mapToGlobal(corner);
    press(corner);
    moveToGlobal(cornerGlobal + QPoint(-30, -40));
    // Dragging the top-left corner by (-30,-40) grows 200x300 to 230x340 and moves the origin by
    // the same amount.
    EXPECT_EQ(window->geometry(), QRect(before.x() - 30, before.y() - 40, 230, 340));
    moveToGlobal(cornerGlobal + QPoint(500, 500));
    // A +500 move would shrink past the minimum, so the size stops at 200x150 and the origin is
    // placed to keep right and bottom: QRect::right is x + width - 1, hence before.right() - 199.
    EXPECT_EQ(window->geometry(), QRect(before.right() - 199, before.bottom() - 149, 200, 150));
    releaseAtGlobal(cornerGlobal + QPoint(500, 500));
    EXPECT_EQ(window->size(), window->minimumSize());
}

TEST_F(WindowAgentTest, EdgesShowResizeCursorsAndAFixedWindowHasNoEdges)
{
    // Hovering sets an application override cursor: horizontal at the right edge, diagonal at the
    // bottom-right corner, and none over the body.
    QTest::mouseMove(handle(), QPoint(window->width() - 1, 150));
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::SizeHorCursor);
    QTest::mouseMove(handle(), QPoint(window->width() - 1, window->height() - 1));
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::SizeFDiagCursor);
    QTest::mouseMove(handle(), centreOf(body));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // A fixed size makes minimum and maximum equal; an edge press must then neither resize nor set
    // a cursor.
    window->setFixedSize(400, 300);
    const QRect fixed = window->geometry();
    const QPoint right(window->width() - 2, 150);
    press(right);
    moveToGlobal(handle()->mapToGlobal(right) + QPoint(60, 0));
    releaseAtGlobal(handle()->mapToGlobal(right) + QPoint(60, 0));
    EXPECT_EQ(window->geometry(), fixed);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(WindowAgentGeometry, EdgesAtTheBandsOfTheWindow)
{
    const QSize size(100, 80);
    struct Case {
        QPoint pos;
        Qt::Edges edges;
    };
    // With a band of 6 on a 100x80 size, x 0 to 5 is the left edge and 94 to 99 the right; corners
    // combine two edges, and points outside the size give none.
    const Case cases[] = {
        {{50, 40}, {}},
        {{0, 40}, Qt::LeftEdge},
        {{5, 40}, Qt::LeftEdge},
        {{6, 40}, {}},
        {{93, 40}, {}},
        {{94, 40}, Qt::RightEdge},
        {{99, 79}, Qt::RightEdge | Qt::BottomEdge},
        {{0, 0}, Qt::LeftEdge | Qt::TopEdge},
        {{99, 0}, Qt::RightEdge | Qt::TopEdge},
        {{100, 40}, {}}, // outside
        {{-1, 40}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrWindowAgent::edgesAt(size, c.pos, 6), c.edges) << c.pos.x() << "," << c.pos.y();
    }
    EXPECT_EQ(TrWindowAgent::edgesAt(size, {0, 0}, 0), Qt::Edges());
    // A window narrower than two bands: the left band wins.
    EXPECT_EQ(TrWindowAgent::edgesAt(QSize(4, 80), {3, 40}, 6), Qt::Edges(Qt::LeftEdge));
}

TEST(WindowAgentGeometry, ResizedGeometryKeepsTheOppositeEdgesAndTheLimits)
{
    const QRect start(100, 100, 400, 300);
    const QSize low(200, 150);
    const QSize high(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    struct Case {
        Qt::Edges edges;
        QPoint delta;
        QRect expected;
    };
    // Each case drags edges by delta from 400x300 at (100,100) within 200x150 and QWIDGETSIZE_MAX;
    // the delta's component for an undragged axis (the 999s) is ignored. Left by +300 would leave
    // width 100, so it stops at 200 with x = 300, keeping the right edge at 499. INT_MAX and
    // INT_MIN stop at QWIDGETSIZE_MAX, with x = 500 - QWIDGETSIZE_MAX for the left edge. No edges
    // leave start unchanged.
    const Case cases[] = {
        {Qt::RightEdge, {50, 999}, {100, 100, 450, 300}},
        {Qt::BottomEdge, {999, 20}, {100, 100, 400, 320}},
        {Qt::LeftEdge, {-50, 0}, {50, 100, 450, 300}},
        {Qt::LeftEdge, {300, 0}, {300, 100, 200, 300}},
        {Qt::TopEdge, {0, 400}, {100, 250, 400, 150}},
        {Qt::TopEdge | Qt::LeftEdge, {-10, -20}, {90, 80, 410, 320}},
        {Qt::BottomEdge | Qt::RightEdge, {-1000, -1000}, {100, 100, 200, 150}},
        {Qt::RightEdge, {INT_MAX, 0}, {100, 100, QWIDGETSIZE_MAX, 300}},
        {Qt::LeftEdge, {INT_MIN, 0}, {100 + 400 - QWIDGETSIZE_MAX, 100, QWIDGETSIZE_MAX, 300}},
        {{}, {30, 30}, start},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrWindowAgent::resizedGeometry(start, c.edges, c.delta, low, high), c.expected)
            << int(c.edges) << " by " << c.delta.x() << "," << c.delta.y();
    }
    // A maximum below the window's size, and a zero minimum, still give a sane rectangle.
    EXPECT_EQ(TrWindowAgent::resizedGeometry(start, Qt::RightEdge, {-1000, 0}, QSize(0, 0), QSize(300, 300)),
              QRect(100, 100, 1, 300));
    EXPECT_EQ(TrWindowAgent::resizedGeometry(start, Qt::RightEdge, {0, 0}, low, QSize(300, 250)),
              QRect(100, 100, 300, 250));
}

} // namespace
