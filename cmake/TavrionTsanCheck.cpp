// Built under ThreadSanitizer only, with the suppressions every program carries: Qt's own release
// of a queued functor gives no report, a race of ours in the destructor of a capture does.
//   capture  a capture's destructor races with another thread: one report, on that destructor
//   release  queued functors let go of by their posting thread: no report
// Blocking queued calls make the posting thread the last to let go of each functor, inside
// invokeMethodImpl after the receiver ran it, as it does whenever the receiver is the quicker.
#include "QueuedCall.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstring>
#include <thread>
#include <utility>

namespace {

int sharedCell = 0;

class RacingCapture {
public:
    explicit RacingCapture(int* cell) : cell_(cell) {}
    RacingCapture(RacingCapture&& other) noexcept : cell_(std::exchange(other.cell_, nullptr)) {}
    ~RacingCapture()
    {
        if (cell_ != nullptr) {
            *cell_ = 2;
        }
    }

private:
    int* cell_;
};

void postRacingCapture(QObject* receiver)
{
    // A relaxed flag orders nothing: the other thread's write and the destructor's stay a race.
    std::atomic<bool> written{false};
    std::thread other([&] {
        sharedCell = 1;
        written.store(true, std::memory_order_relaxed);
    });
    while (!written.load(std::memory_order_relaxed)) {
        std::this_thread::yield();
    }
    QMetaObject::invokeMethod(receiver, QueuedCall([capture = RacingCapture(&sharedCell)] {}),
                              Qt::BlockingQueuedConnection);
    other.join();
}

// Like the recording clock's tick: a text and a reference, set on the receiver.
bool postReleases(QObject* receiver)
{
    constexpr int kCalls = 100;
    QString shown;
    for (int i = 0; i < kCalls; ++i) {
        const QString text = QString::number(i);
        QMetaObject::invokeMethod(receiver, QueuedCall([&shown, text] { shown = text; }), Qt::BlockingQueuedConnection);
    }
    return shown == QString::number(kCalls - 1);
}

} // namespace

int main(int argc, char** argv)
{
    const bool capture = argc == 2 && std::strcmp(argv[1], "capture") == 0;
    if (!capture && !(argc == 2 && std::strcmp(argv[1], "release") == 0)) {
        return 2;
    }
    QCoreApplication app(argc, argv);
    QObject receiver;
    bool ran = true;
    std::thread poster([&] {
        if (capture) {
            postRacingCapture(&receiver);
        } else {
            ran = postReleases(&receiver);
        }
        QMetaObject::invokeMethod(&app, QueuedCall([] { QCoreApplication::quit(); }), Qt::QueuedConnection);
    });
    const int code = app.exec();
    poster.join();
    return code != 0 ? code : (ran ? 0 : 1);
}
