#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <string>
#include <utility>
#include <vector>

// A run of this test program as a child process, for tests whose window needs a process of its
// own: the child runs the tests `filter` selects, with `variables` added to this environment.
struct ChildRun {
    bool finished = false;
    int exitCode = -1; // -1 unless it ended normally
    std::string output; // standard output and error, merged

    static ChildRun of(const QString& filter, const std::vector<std::pair<QString, QString>>& variables)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : variables) {
            env.insert(name, value);
        }
        // A shard of this program would pass its share on, and the child might run nothing; a report
        // file of this run would be overwritten by the child's.
        for (const char* variable : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE", "GTEST_OUTPUT"}) {
            env.remove(variable);
        }
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
        ChildRun run;
        // A failure guard for a sanitizer build on a host running many test programs at once.
        run.finished = child.waitForStarted(10000) && child.waitForFinished(600000);
        if (!run.finished) {
            child.kill();
            child.waitForFinished(10000);
        } else if (child.exitStatus() == QProcess::NormalExit) {
            run.exitCode = child.exitCode();
        }
        run.output = child.readAll().toStdString();
        return run;
    }
    // It ended normally with 0 and reported `test` passed.
    bool passed(const char* test) const
    {
        return finished && exitCode == 0 && output.find(std::string("[       OK ] ") + test) != std::string::npos;
    }
};
