#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QWidget;

// The only way the viewer reaches the desktop: file and folder choosers, starting a program
// detached (the restart after a language change) and opening URLs. Production code calls the
// free functions below; tests replace the hooks and answer "this path" or "cancelled".
struct DesktopHooks {
    // (parent, caption, start folder, filter) -> chosen path, empty when cancelled
    std::function<QString(QWidget*, const QString&, const QString&, const QString&)> openFileName;
    std::function<QString(QWidget*, const QString&, const QString&, const QString&)> saveFileName;
    // (parent, caption, start folder) -> chosen folder, empty when cancelled
    std::function<QString(QWidget*, const QString&, const QString&)> existingDirectory;
    // (program, arguments) -> whether it started
    std::function<bool(const QString&, const QStringList&)> startDetached;
    std::function<bool(const QUrl&)> openUrl;

    // The hooks that call Qt's own dialogs and services.
    static DesktopHooks system();
    // The hooks in force; tests assign to it.
    static DesktopHooks& current();
};

namespace desktop {
QString openFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
QString saveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
QString existingDirectory(QWidget* parent, const QString& caption, const QString& dir);
bool startDetached(const QString& program, const QStringList& arguments);
bool openUrl(const QUrl& url);
} // namespace desktop
