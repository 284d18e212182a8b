/*
 * Polls from timer shots until the active modal widget is visible and has the camera list child,
 * then picks the serial's row and clicks Open from a later shot. The polling closure sits in a
 * shared function object that refers to itself only weakly, so the pending timer lambda holds the
 * sole strong reference and the closure is freed once a shot finds the list.
 */
#include "CamerasListAnswer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QListWidget>
#include <QTimer>

#include <memory>
#include <utility>

void answerCamerasList(const QString& serial, std::function<void()> beforeOpen, int delayMs)
{
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [serial, beforeOpen = std::move(beforeOpen), delayMs, weak = std::weak_ptr<std::function<void()>>(poll)] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* list = modal != nullptr ? modal->findChild<QListWidget*>("listWidget_cameras") : nullptr;
        // Not there yet: polling re-arms every millisecond, with no limit, until such a modal is
        // visible.
        if (list == nullptr || !modal->isVisible()) {
            // Each shot hands the only strong reference on; the list comes up within the entry's slot.
            if (auto again = weak.lock()) {
                QTimer::singleShot(1, [again] { (*again)(); });
            }
            return;
        }
        const QList<QListWidgetItem*> rows = list->findItems(serial, Qt::MatchExactly);
        if (!rows.isEmpty()) {
            list->setCurrentItem(rows.first());
        }
        // The dialog is the timer's context, so if it is destroyed within delayMs the shot is
        // dropped and neither beforeOpen nor the click happens.
        QTimer::singleShot(delayMs, modal, [modal, beforeOpen] {
            if (beforeOpen) {
                beforeOpen();
            }
            if (auto* open = modal->findChild<QAbstractButton*>("pb_open")) {
                open->click();
            }
        });
    };
    QTimer::singleShot(0, [poll] { (*poll)(); });
}
