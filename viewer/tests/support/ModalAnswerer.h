#pragma once

#include <QString>

#include <functional>
#include <memory>

class QWidget;

// Answers the next modal widget: a short timer polls for QApplication::activeModalWidget() and
// clicks the button with the given object name, or runs `action` on it, if the modal comes within
// `limitMs`. A modal that comes later (a loaded host can take long to get there) is closed
// unanswered, so the test fails on answered() instead of waiting for a click that never comes.
// A modal still open long after its answer (it refused it) fails the test and is closed.
// Whether the modal was answered is kept for the test to check.
class ModalAnswerer {
public:
    static constexpr int kDefaultLimitMs = 120000;

    explicit ModalAnswerer(QString buttonObjectName, int limitMs = kDefaultLimitMs);
    ModalAnswerer(std::function<void(QWidget*)> action, int limitMs = kDefaultLimitMs);
    ~ModalAnswerer();
    ModalAnswerer(const ModalAnswerer&) = delete;
    ModalAnswerer& operator=(const ModalAnswerer&) = delete;

    bool answered() const { return *answered_; }
    // The object name (or class name when it has none) of the modal that was answered.
    QString modalName() const { return *modalName_; }

private:
    void arm(std::function<void(QWidget*)> action, int limitMs);

    std::shared_ptr<bool> answered_ = std::make_shared<bool>(false);
    std::shared_ptr<bool> cancelled_ = std::make_shared<bool>(false);
    std::shared_ptr<QString> modalName_ = std::make_shared<QString>();
};

// The top-level toasts (TrFilePathReminderForm) that are visible now.
QWidget* findVisibleTopLevel(const char* className);
// Closes every toast, so that a later check sees only toasts shown after it.
void closeAllToasts();
