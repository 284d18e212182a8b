#pragma once

#include <QObject>
#include <QProcessEnvironment>

#include <cstdint>
#include <optional>

class QDialog;
class QWidget;

// The start-up benchmark's eyes inside the program, switched on by a hidden command-line option:
// it notes the splash's first paint, closes the splash at once (as its close button would), notes
// the close and the main window's first paint, prints the three steady-clock times on one line
// of standard output and ends the event loop. A start that never paints ends after a time limit
// with exit code 3.
class StartupProbe : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kOption = "--tavscope-startup-probe";
    static constexpr int kLimitMs = 30000;

    // Whether the command line asks for the probe.
    static bool requested(int argc, char** argv);

    StartupProbe();
    void watchSplash(QDialog* splash);
    void splashClosed();
    void watchMainWindow(QWidget* window);

    // The output line's form: "startup-probe splash_painted_ns=… splash_closed_ns=… main_painted_ns=…".
    static constexpr const char* kLinePrefix = "startup-probe";

    // For the runs that start the program with the probe (the start-up tests and benchmark).
    struct Times {
        int64_t splashPaintedNs = 0;
        int64_t splashClosedNs = 0;
        int64_t mainPaintedNs = 0;
    };
    // The times of the probe line in a run's standard output.
    static std::optional<Times> parse(const QString& output);
    // This process's environment with a home of its own (HOME and the XDG folders under it), offscreen.
    static QProcessEnvironment homeEnvironment(const QString& home);
    // The steady clock's now, as the probe line gives it.
    static int64_t nowNs();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void report();

    QDialog* splash_ = nullptr;
    QWidget* mainWindow_ = nullptr;
    int64_t splashPaintedNs_ = 0;
    int64_t splashClosedNs_ = 0;
    int64_t mainPaintedNs_ = 0;
};
