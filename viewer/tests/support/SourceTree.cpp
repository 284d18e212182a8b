/*
 * Finds the viewer's source folder: the environment override first, else the first CMakeCache.txt
 * met while walking up from the program's folder, read for its CMAKE_HOME_DIRECTORY entry.
 */
#include "SourceTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString sourceDirFromCache(const QString& cachePath)
{
    QFile cache(cachePath);
    if (!cache.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    static const QByteArray key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    while (!cache.atEnd()) {
        // trimmed() drops the newline, so the value has no trailing line break; the first matching
        // line wins.
        const QByteArray line = cache.readLine().trimmed();
        if (line.startsWith(key)) {
            return QString::fromUtf8(line.mid(key.size()));
        }
    }
    return {};
}

} // namespace

QString viewerSourceDir()
{
    const QString overridden = qEnvironmentVariable("TAVSCOPE_SOURCE_DIR");
    if (!overridden.isEmpty()) {
        return overridden;
    }
    // The program sits somewhere below its build folder (bin/), whose cache names the source tree.
    for (QDir dir(QCoreApplication::applicationDirPath());; ) {
        if (dir.exists("CMakeCache.txt")) {
            const QString root = sourceDirFromCache(dir.filePath("CMakeCache.txt"));
            // The nearest cache decides: without the key the answer is empty, and no higher folder
            // is tried.
            return root.isEmpty() ? QString() : QDir(root).filePath("viewer");
        }
        // cdUp fails at the file system's root, which ends the walk.
        if (!dir.cdUp()) {
            return {};
        }
    }
}
