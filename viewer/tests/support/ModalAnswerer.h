#pragma once

#include <QString>

#include <functional>

class QWidget;

// Answers the next modal widget: a zero-delay timer polls for QApplication::activeModalWidget()
// (within `limitMs`) and clicks the button with the given object name, or runs `action` on it.
// Whether the modal was answered is kept for the test to check.
class ModalAnswerer {
public:
    explicit ModalAnswerer(QString buttonObjectName, int limitMs = 5000);
    ModalAnswerer(std::function<void(QWidget*)> action, int limitMs = 5000);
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
