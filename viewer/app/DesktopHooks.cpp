/*
 * Fills a DesktopHooks with lambdas that forward straight to Qt's file dialogs, the detached
 * process start and the URL opener. One such set is kept as a function-local static, and the free
 * functions in the desktop namespace call through it. Because each call looks up current() anew,
 * assigning to current() changes every later call, which is how tests replace dialogs and process
 * starts.
 */
#include "DesktopHooks.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QProcess>

DesktopHooks DesktopHooks::system()
{
    DesktopHooks hooks;
    hooks.openFileName = [](QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
        return QFileDialog::getOpenFileName(parent, caption, dir, filter);
    };
    hooks.saveFileName = [](QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
        return QFileDialog::getSaveFileName(parent, caption, dir, filter);
    };
    hooks.existingDirectory = [](QWidget* parent, const QString& caption, const QString& dir) {
        // Only folders are shown and symlinks are left unresolved, so the returned path is the one
        // the user picked.
        return QFileDialog::getExistingDirectory(parent, caption, dir,
                                                 QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    };
    hooks.startDetached = [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
    hooks.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return hooks;
}

DesktopHooks& DesktopHooks::current()
{
    // Built from system() on first use and kept mutable, so tests can swap single hooks or the
    // whole set.
    static DesktopHooks hooks = system();
    return hooks;
}

namespace desktop {

QString openFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    return DesktopHooks::current().openFileName(parent, caption, dir, filter);
}

QString saveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    return DesktopHooks::current().saveFileName(parent, caption, dir, filter);
}

QString existingDirectory(QWidget* parent, const QString& caption, const QString& dir)
{
    return DesktopHooks::current().existingDirectory(parent, caption, dir);
}

bool startDetached(const QString& program, const QStringList& arguments)
{
    return DesktopHooks::current().startDetached(program, arguments);
}

bool openUrl(const QUrl& url)
{
    return DesktopHooks::current().openUrl(url);
}

} // namespace desktop
