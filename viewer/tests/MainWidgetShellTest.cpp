// The main window's shell: what its construction builds and its window chrome.
#include "AppConfig.h"
#include "MainWidget.h"
#include "ModalAnswerer.h"
#include "QtMessageLog.h"
#include "SettingItemBox.h"
#include "SidebarCameraSettingUI.h"
#include "TrThreeHandleSlider.h"
#include "TrToolTip.h"
#include "TrWindowAgent.h"
#include "WaitingWin.h"
#include "WindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// ---- Placement -----------------------------------------------------------------------------

struct PlacementCase {
    QRect available;
    QSize window;
    QPoint expected;
};

TEST(MainWindowPlacement, CentresInTheAvailableAreaOfAnyScreenOrigin)
{
    const PlacementCase cases[] = {
        // A 1080p screen less a 40-pixel task bar, at the origin, right of and above another.
        {QRect(0, 0, 1920, 1040), QSize(1000, 650), QPoint(460, 195)},
        {QRect(1920, 0, 1920, 1040), QSize(1000, 650), QPoint(2380, 195)},
        {QRect(0, -1080, 1920, 1040), QSize(1000, 650), QPoint(460, -885)},
        // A task bar on top moves the area's origin as well.
        {QRect(0, 40, 1920, 1040), QSize(1000, 650), QPoint(460, 235)},
        // Each half is an integer division of its own.
        {QRect(0, 0, 1367, 769), QSize(1001, 651), QPoint(683 - 500, 384 - 325)},
        // Larger than the area: the top-left corner, and the title bar, stay on the screen.
        {QRect(1920, 0, 800, 600), QSize(1000, 650), QPoint(1920, 0)},
        {QRect(0, -1080, 1920, 600), QSize(1000, 650), QPoint(460, -1080)},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(QString("%1,%2 %3x%4")
                         .arg(c.available.x())
                         .arg(c.available.y())
                         .arg(c.available.width())
                         .arg(c.available.height())
                         .toStdString());
        EXPECT_EQ(WindowPlacement::centredTopLeft(c.available, c.window), c.expected);
    }
}

// ---- Construction ----------------------------------------------------------------------------

struct Shell : ::testing::Test {
    std::unique_ptr<MainWidget> window = std::make_unique<MainWidget>();

    template <class T = QWidget>
    T* child(const char* name) const
    {
        T* found = window->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
};

TEST_F(Shell, IsAFramelessWindowOfAtLeast1000x650WithItsAgentOnTheTitleBar)
{
    EXPECT_TRUE(window->isWindow());
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window->windowFlags() & Qt::Window);
    EXPECT_EQ(window->minimumSize(), QSize(1000, 650));
    EXPECT_EQ(window->objectName(), "Widget");

    auto* agent = window->findChild<TrWindowAgent*>();
    ASSERT_NE(agent, nullptr);
    EXPECT_EQ(agent->parent(), window.get());
    EXPECT_EQ(agent->window(), window.get());
    EXPECT_EQ(agent->titleBar(), child("widget_title_space"));
    EXPECT_EQ(agent->systemButton(TrWindowAgent::WindowIcon), child("pb_logo_button"));
    EXPECT_EQ(agent->systemButton(TrWindowAgent::Minimize), child("pb_win_min"));
    EXPECT_EQ(agent->systemButton(TrWindowAgent::Maximize), child("pb_win_max"));
    EXPECT_EQ(agent->systemButton(TrWindowAgent::Close), child("pb_win_close"));
}

TEST(MainWindowSlots, EverySlotNamedAfterAFormObjectFindsItsSignal)
{
    QtMessageLog::clear();
    MainWidget window;
    EXPECT_FALSE(QtMessageLog::contains("connectSlotsByName")) << QtMessageLog::messages().join("\n").toStdString();
}

TEST_F(Shell, KeepsTheSettingsSingleton)
{
    EXPECT_NE(window->settings(), nullptr);
    EXPECT_EQ(window->settings(), AppConfig::instance());
}

TEST_F(Shell, TheTimelineIsAGreyedOneHandleSliderAtZeroUnderThePlayBar)
{
    const auto sliders = window->findChildren<TrThreeHandleSlider*>();
    ASSERT_EQ(sliders.size(), 1);
    TrThreeHandleSlider* slider = sliders.front();
    EXPECT_EQ(slider->parentWidget(), child("frame_play_ctrl"));
    EXPECT_GE(child<QLayout>("layout_time_slider")->indexOf(slider), 0);
    EXPECT_FALSE(slider->isEnabled());
    EXPECT_EQ(slider->orientation(), 1);
    EXPECT_EQ(slider->handleMode(), 1);
    EXPECT_EQ(slider->centerValue(), 0u);
}

TEST_F(Shell, TheWaitingWindowSitsClosedOnThePictureArea)
{
    const auto waiting = window->findChildren<WaitingWin*>();
    ASSERT_EQ(waiting.size(), 1);
    EXPECT_EQ(waiting.front()->parentWidget(), child("widget_show_image"));
    window->show();
    EXPECT_FALSE(waiting.front()->isVisible());
}

TEST_F(Shell, SplitterMarginsStretchAndTheTwoDropShadows)
{
    auto* splitter = child<QSplitter>("splitter");
    EXPECT_EQ(splitter->contentsMargins(), QMargins(10, 10, 10, 10));
    EXPECT_EQ(splitter->widget(0), child("frame_setting"));
    EXPECT_EQ(splitter->widget(0)->sizePolicy().horizontalStretch(), 1);
    EXPECT_EQ(splitter->widget(1)->sizePolicy().horizontalStretch(), 10);
    for (const char* name : {"frame_setting", "frame_main"}) {
        SCOPED_TRACE(name);
        auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(child(name)->graphicsEffect());
        ASSERT_NE(shadow, nullptr);
        EXPECT_EQ(shadow->offset(), QPointF(0, 3));
        EXPECT_EQ(shadow->color(), QColor(0, 0, 0, 41));
        EXPECT_EQ(shadow->blurRadius(), 6);
    }
    // The settings side never grows beyond its maximum; the picture side takes the rest.
    window->show();
    window->resize(2400, 900);
    window->layout()->activate();
    EXPECT_LE(child("frame_setting")->width(), 500);
    EXPECT_GT(child("frame_main")->width(), child("frame_setting")->width());
}

TEST_F(Shell, SixPlayBarTipsOneForEachButton)
{
    const std::pair<const char*, const char*> expected[] = {
        {"pb_play", "Play/Stop"},
        {"pb_record", "Start/Stop recording"},
        {"pb_prv", "Previous frame"},
        {"pb_next", "Next frame"},
        {"pb_stop", "Reset the playback progress to the beginning"},
        {"pb_loop", "Select to automatically replay at the end of the playback"},
    };
    const auto tips = window->findChildren<TrToolTip*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(tips.size(), std::size(expected));
    for (const auto& [button, text] : expected) {
        SCOPED_TRACE(button);
        QWidget* target = child(button);
        const auto it = std::find_if(tips.begin(), tips.end(), [&](TrToolTip* t) { return t->target() == target; });
        ASSERT_NE(it, tips.end());
        EXPECT_EQ((*it)->placement(), 0);
        EXPECT_EQ((*it)->text(), text);
        EXPECT_FALSE((*it)->isVisible());
    }
}

// ---- Window chrome ---------------------------------------------------------------------------

const QString kRestoredTitleBar =
    "QWidget#widget_title_bar{border-top-left-radius:6px;border-top-right-radius:6px;border-bottom-left-radius:0px;"
    "border-bottom-right-radius:0px;border-bottom: 1px solid #AAAAAA;}";
const QString kMaximisedTitleBar =
    "QWidget#widget_title_bar{border-top-left-radius:0px;border-top-right-radius:0px;border-bottom-left-radius:0px;"
    "border-bottom-right-radius:0px;border-bottom: 1px solid #AAAAAA;}";

TEST_F(Shell, MaximiseButtonTogglesTheStateAndTheTitleBarCorners)
{
    window->show();
    auto* max = child<QPushButton>("pb_win_max");
    max->click();
    EXPECT_TRUE(window->isMaximized());
    EXPECT_EQ(child("widget_title_bar")->styleSheet(), kMaximisedTitleBar);
    max->click();
    EXPECT_FALSE(window->isMaximized());
    EXPECT_EQ(child("widget_title_bar")->styleSheet(), kRestoredTitleBar);
    EXPECT_EQ(MainWidget::titleBarStyleSheet(true), kMaximisedTitleBar);
    EXPECT_EQ(MainWidget::titleBarStyleSheet(false), kRestoredTitleBar);
}

TEST_F(Shell, CornersFollowAMaximiseThatDoesNotComeFromTheButton)
{
    window->show();
    const QString formLook = child("widget_title_bar")->styleSheet();
    window->showMaximized(); // as the agent does on a title-bar double click
    EXPECT_EQ(child("widget_title_bar")->styleSheet(), kMaximisedTitleBar);
    window->showNormal();
    EXPECT_EQ(child("widget_title_bar")->styleSheet(), kRestoredTitleBar);
    EXPECT_NE(formLook, kRestoredTitleBar); // the form's own look holds the background as well
}

TEST_F(Shell, MinimiseAndCloseButtons)
{
    window->show();
    child<QPushButton>("pb_win_min")->click();
    EXPECT_TRUE(window->isMinimized());
    window->showNormal();
    child<QPushButton>("pb_win_close")->click();
    EXPECT_FALSE(window->isVisible());
}

// "Quit" with a toast on screen, in the application's own event loop as the program runs it:
// the loop ends when the window closes, not when the toast's five seconds are up, and the
// toast closes with the window and goes with it.
TEST_F(Shell, QuitWithAToastOnScreenEndsTheProgramAtOnce)
{
    closeAllToasts();
    // Only this window may keep the loop running.
    for (QWidget* other : QApplication::topLevelWidgets()) {
        if (other->isVisible()) {
            other->hide();
        }
    }
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->slotShowLeftBottomTips("Save file success!", TrMessageSuccess, QString());
    QPointer<QWidget> toast = findVisibleTopLevel("TrFilePathReminderForm");
    ASSERT_NE(toast, nullptr);
    QAction* quit = nullptr;
    for (QAction* action : window->fileMenu()->actions()) {
        if (action->text() == "Quit") {
            quit = action;
        }
    }
    ASSERT_NE(quit, nullptr);

    bool toastShownAfterClose = true;
    QTimer::singleShot(0, quit, [&] {
        quit->trigger();
        toastShownAfterClose = toast && toast->isVisible();
    });
    // A failure guard only: without an end the loop would run on.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, qApp, &QCoreApplication::quit);
    guard.start(60000);
    QApplication::exec();
    ASSERT_FALSE(toast.isNull()) << "the program ran on until the toast expired";
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(toastShownAfterClose) << "the toast stayed on screen after the window closed";
    window.reset();
    EXPECT_TRUE(toast.isNull()) << "the toast outlived its window";
}

// The title's camera label keeps the form's width: a serial too long for it is cut in the middle,
// so the unit number that tells two cameras of a kind apart stays; its tip holds it whole.
TEST_F(Shell, TheCameraLabelCutsALongSerialInTheMiddleAndItsTipKeepsItWhole)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* label = child<QLabel>("label_show_camera_info");
    const auto fits = [label] {
        return label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width();
    };
    const QString ellipsis(QChar(0x2026));

    emit window->toShowCameraSerial("SIMK4-0001");
    EXPECT_EQ(label->text(), "SIMK4-0001");
    EXPECT_EQ(label->toolTip(), "SIMK4-0001");

    const QString serial = "SIMKELVRA-0001";
    ASSERT_GT(label->fontMetrics().horizontalAdvance(serial), label->contentsRect().width()) << "fits after all";
    emit window->toShowCameraSerial(serial);
    EXPECT_TRUE(label->text().contains(ellipsis)) << label->text().toStdString();
    EXPECT_TRUE(label->text().endsWith("0001")) << label->text().toStdString();
    EXPECT_TRUE(label->text().startsWith("SIM")) << label->text().toStdString();
    EXPECT_TRUE(fits()) << label->text().toStdString();
    EXPECT_EQ(label->toolTip(), serial);

    // A wider label shows it whole, a narrower one cuts it again.
    label->setFixedWidth(400);
    ASSERT_TRUE(QTest::qWaitFor([&] { return label->width() == 400; }, 60000));
    EXPECT_EQ(label->text(), serial);
    label->setFixedWidth(100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return label->width() == 100; }, 60000));
    EXPECT_TRUE(label->text().contains(ellipsis)) << label->text().toStdString();
    EXPECT_TRUE(fits()) << label->text().toStdString();

    // What else writes the label (the title's reset, a retranslation) is not overwritten.
    emit window->resetShowCameraFormTitle(true);
    EXPECT_EQ(label->text(), QString());
    EXPECT_EQ(label->toolTip(), QString());
    label->setFixedWidth(120);
    ASSERT_TRUE(QTest::qWaitFor([&] { return label->width() == 120; }, 60000));
    EXPECT_EQ(label->text(), QString());
}

// Toasts come while the operator works (timed recordings that follow each other show one at each
// start and end): an open menu stays open, and the window keeps the activation and a typed field
// its focus.
TEST_F(Shell, AToastLeavesAnOpenMenuOpenAndTheFocusWhereItWas)
{
    closeAllToasts();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const auto exposed = [](const QPointer<QWidget>& toast) {
        return toast && toast->windowHandle() != nullptr && toast->windowHandle()->isExposed();
    };

    // The File menu, opened from its title-bar button, runs its own loop until it closes; the
    // steps run inside it. Once the toast is exposed, the activation it would take has come too.
    QMenu* menu = window->fileMenu();
    QPointer<QWidget> toast;
    bool openAfterShow = false;
    bool openAfterExpose = false;
    bool windowActive = false;
    bool done = false;
    QTimer step;
    QObject::connect(&step, &QTimer::timeout, [&] {
        if (toast.isNull() && menu->isVisible()) {
            window->slotShowLeftBottomTips("Recording started.", TrMessageSuccess, QString());
            openAfterShow = menu->isVisible();
            toast = findVisibleTopLevel("TrFilePathReminderForm");
        } else if (!done && exposed(toast)) {
            openAfterExpose = menu->isVisible();
            windowActive = QApplication::activeWindow() == window.get();
            done = true;
            menu->close();
        }
    });
    step.start(10);
    QTest::mouseClick(child<QPushButton>("pb_menu_file"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 60000)) << "the menu or the toast never came";
    step.stop();
    EXPECT_TRUE(openAfterShow) << "showing the toast closed the menu";
    EXPECT_TRUE(openAfterExpose) << "the menu closed once the toast was on screen";
    EXPECT_TRUE(windowActive) << "the toast took the activation";

    // A field being typed in.
    closeAllToasts();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The display panel's accumulation time, its box unfolded.
    for (SettingItemBox* box : window->cameraSettingPanel()->findChildren<SettingItemBox*>()) {
        box->setFold(false);
    }
    QLineEdit* field = window->cameraSettingPanel()->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->isVisible() && field->isEnabled());
    field->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 60000));
    QTest::keyClicks(field, "5");
    window->slotShowLeftBottomTips("Recording started.", TrMessageSuccess, QString());
    toast = findVisibleTopLevel("TrFilePathReminderForm");
    ASSERT_TRUE(QTest::qWaitFor([&] { return exposed(toast); }, 60000));
    EXPECT_EQ(QApplication::activeWindow(), window.get());
    EXPECT_TRUE(field->hasFocus()) << "focus now on " << (QApplication::focusWidget() != nullptr
                                                              ? QApplication::focusWidget()->metaObject()->className()
                                                              : "nothing");
    // It keeps its place: its bottom-left corner on the window's.
    EXPECT_EQ(toast->frameGeometry().bottomLeft(), window->frameGeometry().bottomLeft());
    closeAllToasts();
}

TEST_F(Shell, ShowingCentresOnThePrimaryScreenAndARestoreKeepsTheOperatorsPlace)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    window->show();
    EXPECT_EQ(window->pos(), WindowPlacement::centredTopLeft(available, window->size()));
    const QPoint chosen = window->pos() + QPoint(37, 41);
    window->move(chosen);
    window->showMinimized();
    window->showNormal();
    EXPECT_EQ(window->pos(), chosen);
    // Shown again by the program: centred again.
    window->hide();
    window->show();
    EXPECT_EQ(window->pos(), WindowPlacement::centredTopLeft(available, window->size()));
}

// Where its native window is made, at the window's first show.
class NativeWindowBirth : public QObject {
public:
    explicit NativeWindowBirth(QWidget* window) : window_(window) { window->installEventFilter(this); }
    std::optional<QRect> geometry;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && event->type() == QEvent::WinIdChange && !geometry && window_->windowHandle()) {
            geometry = window_->windowHandle()->geometry();
        }
        return false;
    }

private:
    QWidget* window_;
};

// Under X11 a window moved after its native window is made but before the window manager has
// taken it in can keep, for Qt, the place the manager's frame had meanwhile; the menus, the dialogs
// and the waiting window, placed through the native window, then open off the window. So the show
// makes it where it is shown. Smaller than the screen, so that centred is not the screen's corner.
TEST_F(Shell, IsMadeInItsCentredPlaceNotMovedThereAfterwards)
{
    window->setMinimumSize(320, 200);
    window->resize(320, 200);
    const QPoint centred =
        WindowPlacement::centredTopLeft(QGuiApplication::primaryScreen()->availableGeometry(), window->size());
    ASSERT_NE(centred, QPoint(0, 0));
    NativeWindowBirth birth(window.get());
    window->show();
    ASSERT_TRUE(birth.geometry.has_value());
    EXPECT_EQ(birth.geometry->topLeft(), centred);
    EXPECT_EQ(window->pos(), centred);
}

// The pointer through the window system, as a person's: the title bar moves the window, the
// system buttons keep their clicks, a double click maximises (and the corners follow), an edge
// resizes it down to 1000 x 650 and no further.
TEST_F(Shell, ThePointerMovesResizesAndMaximisesTheWindowThroughItsTitleBarAndEdges)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QWindow* handle = window->windowHandle();
    QWidget* space = child("widget_title_space");
    const auto spot = [&] { return space->mapTo(window.get(), space->rect().center()); };
    const auto moveToGlobal = [&](QPoint g) { QTest::mouseMove(handle, handle->mapFromGlobal(g)); };

    const QPoint start = window->pos();
    const QPoint grip = handle->mapToGlobal(spot());
    QTest::mousePress(handle, Qt::LeftButton, {}, spot());
    moveToGlobal(grip + QPoint(37, 21));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(grip + QPoint(37, 21)));
    EXPECT_EQ(window->pos(), start + QPoint(37, 21));

    auto* close = child<QPushButton>("pb_win_close");
    const QPoint closeSpot = close->mapTo(window.get(), close->rect().center());
    const QPoint before = window->pos();
    QTest::mousePress(handle, Qt::LeftButton, {}, closeSpot);
    moveToGlobal(handle->mapToGlobal(closeSpot) + QPoint(-5, 30));
    EXPECT_EQ(window->pos(), before);
    // Released off the button: no click, the window stays.
    QTest::mouseRelease(handle, Qt::LeftButton, {}, closeSpot + QPoint(-5, 30));
    EXPECT_TRUE(window->isVisible());

    QTest::mouseDClick(handle, Qt::LeftButton, {}, spot());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isMaximized(); }, 2000));
    EXPECT_EQ(child("widget_title_bar")->styleSheet(), kMaximisedTitleBar);
    QTest::mouseDClick(handle, Qt::LeftButton, {}, spot());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isMaximized(); }, 2000));
    EXPECT_EQ(child("widget_title_bar")->styleSheet(), kRestoredTitleBar);

    window->resize(1200, 800);
    const QPoint corner(window->width() - 2, window->height() - 2);
    const QPoint cornerGlobal = handle->mapToGlobal(corner);
    QTest::mousePress(handle, Qt::LeftButton, {}, corner);
    moveToGlobal(cornerGlobal + QPoint(-50, -30));
    EXPECT_EQ(window->size(), QSize(1150, 770));
    moveToGlobal(cornerGlobal + QPoint(-900, -900));
    EXPECT_EQ(window->size(), QSize(1000, 650));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(cornerGlobal + QPoint(-900, -900)));
    EXPECT_TRUE(window->isVisible());
}

// Answers every text as "context|source", so a test sees which context each text asks.
class ContextTranslator : public QTranslator {
public:
    QString translate(const char* context, const char* sourceText, const char* = nullptr, int = -1) const override
    {
        return QString::fromUtf8(context) + "|" + QString::fromUtf8(sourceText);
    }
    bool isEmpty() const override { return false; }
};

TEST(MainWindowLanguage, ALanguageChangeRetranslatesTheFormAndTipsUseTheWindowsContext)
{
    MainWidget window;
    auto* fileName = window.findChild<QLabel*>("label_2");
    auto* camera = window.findChild<QLabel*>("label_show_camera_info");
    fileName->setText("x.raw");
    camera->setText("SIMK4-0001");

    ContextTranslator translator;
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator)); // posts the language change
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_EQ(fileName->text(), "Widget|File name: ");
    EXPECT_EQ(window.findChild<QPushButton*>("pb_menu_file")->text(), "Widget|File");
    EXPECT_EQ(camera->text(), QString());
    EXPECT_EQ(window.windowTitle(), "Widget|Widget");

    MainWidget translated;
    QCoreApplication::removeTranslator(&translator);
    QStringList tipTexts;
    for (TrToolTip* tip : translated.findChildren<TrToolTip*>(Qt::FindDirectChildrenOnly)) {
        tipTexts << tip->text();
    }
    EXPECT_TRUE(tipTexts.contains("MainWidget|Play/Stop")) << tipTexts.join(", ").toStdString();
    EXPECT_TRUE(tipTexts.contains("MainWidget|Next frame"));
}

} // namespace
