#pragma once

#include <QWidget>

#include <memory>

class AppConfig;
class TrThreeHandleSlider;
class TrWindowAgent;
class WaitingWin;
class Ui_Widget;

// The viewer's only main window: frameless, with its own title bar, the picture area, the play
// bar with its timeline, the side bar and the status line of its form. It is the one place where
// the viewer's parts are wired together. GUI thread only.
//
// Built here: the form, the window agent and chrome, the timeline, the waiting window, the
// layout and look with the play-bar tips, and the settings. The cameras, processors, menus,
// panels and their wiring join in their own sections.
class MainWidget : public QWidget {
    Q_OBJECT
public:
    explicit MainWidget(QWidget* parent = nullptr);
    ~MainWidget() override;

    // The settings singleton the window works with.
    AppConfig* settings() const { return m_appConfig; }

    // The title bar's look for a maximised window (square top corners) or a normal one.
    static QString titleBarStyleSheet(bool maximised);

private slots:
    // Window chrome (connected by name).
    void on_pb_win_min_clicked();
    void on_pb_win_max_clicked();
    void on_pb_win_close_clicked();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Construction, in order.
    void setUpForm();
    void setUpWindowAgent();
    void setUpTimeline();
    void setUpWaitingWindow();
    void setUpLayoutAndLook();
    void setUpPlayBarTips();
    void setUpSettings();

    void applyTitleBarLook();
    void placeOnPrimaryScreen();

    std::unique_ptr<Ui_Widget> ui;
    TrWindowAgent* m_windowAgent = nullptr;      // child of the window
    TrThreeHandleSlider* m_timeSlider = nullptr; // child of the play bar
    WaitingWin* m_waitingWin = nullptr;          // child of the picture area
    AppConfig* m_appConfig = nullptr;            // the settings singleton, not owned
};
