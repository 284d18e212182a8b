#include "ModalAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A modal that refuses its answer would leave exec() waiting for a second one that never comes:
// once the answer had ample time to close it, the test fails and the modal is closed.
constexpr int kClosingLimitMs = 10000;

// Runs `step` from the event loop, again every 2 ms while it returns true. Not a zero delay:
// polling must leave a loaded host's CPU to the code that brings the modal.
void pollWhile(std::function<bool()> step)
{
    auto poll = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> weakPoll = poll;
    *poll = [step = std::move(step), weakPoll]() {
        if (!step()) {
            return;
        }
        if (auto again = weakPoll.lock()) {
            QTimer::singleShot(2, [again]() { (*again)(); });
        }
    };
    // The first shot holds the only strong reference; each later shot passes it on.
    QTimer::singleShot(0, [poll]() { (*poll)(); });
}

void watchClosing(const QPointer<QWidget>& watched, const QString& name, const std::shared_ptr<bool>& cancelled)
{
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    pollWhile([=]() {
        if (*cancelled || watched.isNull() || !watched->isVisible()) {
            return false;
        }
        if (clock->elapsed() > kClosingLimitMs) {
            ADD_FAILURE() << "ModalAnswerer: " << name.toStdString() << " was still open " << kClosingLimitMs
                          << " ms after its answer; closed it";
            watched->close();
            return false;
        }
        return true;
    });
}

} // namespace

ModalAnswerer::ModalAnswerer(QString buttonObjectName, int limitMs)
{
    arm([buttonObjectName](QWidget* modal) {
        if (auto* button = modal->findChild<QAbstractButton*>(buttonObjectName)) {
            button->click();
        }
    }, limitMs);
}

ModalAnswerer::ModalAnswerer(std::function<void(QWidget*)> action, int limitMs)
{
    arm(std::move(action), limitMs);
}

ModalAnswerer::~ModalAnswerer()
{
    *cancelled_ = true;
}

void ModalAnswerer::arm(std::function<void(QWidget*)> action, int limitMs)
{
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto answered = answered_;
    auto cancelled = cancelled_;
    auto name = modalName_;
    pollWhile([=]() {
        if (*cancelled) {
            return false;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) {
            return true;
        }
        *name = modal->objectName().isEmpty() ? QString(modal->metaObject()->className()) : modal->objectName();
        if (clock->elapsed() <= limitMs) {
            *answered = true;
            const QPointer<QWidget> answeredModal(modal); // the answer may delete it
            action(modal);
            watchClosing(answeredModal, *name, cancelled);
        } else {
            qWarning() << "ModalAnswerer: a modal came after" << limitMs << "ms and was closed unanswered:" << *name;
            modal->close();
        }
        return false;
    });
}

QWidget* findVisibleTopLevel(const char* className)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->inherits(className)) {
            return widget;
        }
    }
    return nullptr;
}

void closeAllToasts()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("TrFilePathReminderForm")) {
            widget->close();
            widget->deleteLater();
        }
    }
    QCoreApplication::processEvents();
}
