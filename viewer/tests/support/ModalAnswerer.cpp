#include "ModalAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <memory>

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
    auto poll = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> weakPoll = poll;
    auto answered = answered_;
    auto cancelled = cancelled_;
    auto name = modalName_;
    *poll = [=]() {
        if (*cancelled) {
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            *name = modal->objectName().isEmpty() ? QString(modal->metaObject()->className()) : modal->objectName();
            if (clock->elapsed() <= limitMs) {
                *answered = true;
                action(modal);
            } else {
                qWarning() << "ModalAnswerer: a modal came after" << limitMs << "ms and was closed unanswered:" << *name;
                modal->close();
            }
            return;
        }
        // Not a zero delay: polling must leave a loaded host's CPU to the code that brings the modal.
        if (auto again = weakPoll.lock()) {
            QTimer::singleShot(2, [again]() { (*again)(); });
        }
    };
    // The first shot holds the only strong reference; each later shot passes it on.
    QTimer::singleShot(0, [poll]() { (*poll)(); });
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
