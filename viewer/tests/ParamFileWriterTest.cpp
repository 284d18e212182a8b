/*
 * Tests ParamFileWriter, which takes (file, root, key, value) updates like updateJsonValue's and
 * writes them while the caller goes on, through a ConfigTestDisk whose factory it is built with.
 * The disk's gate holds the first write so later updates pile up behind it, and its failWrites and
 * delayMs fields make writes fail or slow down. QtMessageLog catches the Qt messages, so the
 * writer's warnings can be counted against those of direct updateJsonValue calls. The tests keep
 * one order: update, waitForHeld before the next updates, openGate, then flush or destruction, and
 * only after that do they read the file and figures().
 */
#include "ConfigTestDisk.h"
#include "PanelRows.h"
#include "ParamFileWriter.h"
#include "QtMessageLog.h"
#include "UpdateJsonValue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using panelrows::readAll;
using panelrows::writeAll;

namespace {

struct Update {
    // The index picks between expected[0] and expected[1], or actual[0] and actual[1]. The other
    // fields are passed as updateJsonValue's root, key and value.
    int file; // 0 or 1: which of two files
    const char* root;
    const char* key;
    QVariant value;
};

class ParamFileWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Clearing here keeps messages from earlier tests out of the counts.
        QtMessageLog::clear();
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    std::shared_ptr<ConfigTestDisk> disk = std::make_shared<ConfigTestDisk>();
};

// Each sequence through the writer, its first write held at the gate so that the rest queue up
// behind it, against the same updateJsonValue calls one after the other.
TEST_F(ParamFileWriterTest, FilesEndAsTheSameCallsOneAfterAnotherWouldLeaveThem)
{
    // Rate holds a number, not an object, so in the third case the Rate keys are refused with a
    // warning while Other and Biases still change.
    const QByteArray start = R"({"Biases": {"bias_fo": 30}, "Other": {"k": 1.0}, "Rate": 3})";
    const struct {
        const char* name;
        QByteArray first; // the files' content before
        std::vector<Update> updates;
    } cases[] = {
        {"keys and values of several roots, one key again and again",
         start,
         {{0, "Biases", "bias_fo", 31},
          {0, "TriggerIn", "enable", true},
          {0, "Biases", "bias_fo", 32},
          {0, "Biases", "bias_hpf", 7},
          {0, "EventTrailFilter", "type", QString("STC")},
          {0, "AntiFlicker", "duty_cycle", 7.0},
          {0, "Biases", "bias_fo", 33},
          {0, "TriggerIn", "enable", false}}},
        {"a root made by one update and filled by the next",
         start,
         {{0, "Biases", "bias_fo", 40}, {0, "ROI", "enable", true}, {0, "ROI", "x", 5}, {0, "ROI", "enable", false}}},
        {"a root that is not an object refuses its keys, the others go in",
         start,
         {{0, "Biases", "bias_fo", 41}, {0, "Rate", "max", 1}, {0, "Other", "k", 2}, {0, "Rate", "max", 2}}},
        {"two files in turn",
         start,
         {{0, "Biases", "bias_fo", 50},
          {1, "Biases", "bias_fo", 60},
          {0, "Biases", "bias_fo", 51},
          {0, "TriggerIn", "enable", true},
          {1, "Biases", "bias_fo", 61},
          {1, "Biases", "bias_fo", 62}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString expected[] = {path("expected0.json"), path("expected1.json")};
        const QString actual[] = {path("actual0.json"), path("actual1.json")};
        for (const QString& file : {expected[0], expected[1], actual[0], actual[1]}) {
            // All four files start with the same content, so any difference at the end comes from
            // the two ways of updating.
            writeAll(file, c.first);
        }
        QtMessageLog::clear();
        // These are the reference calls, applied directly and one at a time. Their messages are
        // kept in calls for the count checks below.
        for (const Update& u : c.updates) {
            updateJsonValue(expected[u.file], u.root, u.key, u.value);
        }
        const QStringList calls = QtMessageLog::messages();

        // Cleared again so that only the writer's own messages are counted.
        QtMessageLog::clear();
        {
            ParamFileWriter writer(disk->factory());
            // The gate is shut before the first update, and waitForHeld(1) proves that write has
            // begun. The later updates therefore queue behind it and cannot be written one by one.
            disk->shutGate();
            bool first = true;
            for (const Update& u : c.updates) {
                writer.update(actual[u.file], u.root, u.key, u.value);
                if (first) {
                    ASSERT_TRUE(disk->waitForHeld(1)) << "the first write never began";
                    first = false;
                }
            }
            disk->openGate();
            writer.flush();
            EXPECT_EQ(readAll(actual[0]), readAll(expected[0]));
            EXPECT_EQ(readAll(actual[1]), readAll(expected[1]));
            const ParamFileWriter::Figures figures = writer.figures();
            EXPECT_EQ(figures.updates, static_cast<int>(c.updates.size()));
            // With the first write held, the seven updates behind it in the first case can go in
            // together. That gives fewer writes than its eight updates.
            EXPECT_LT(figures.writes, figures.updates) << "nothing was written together";
        }
        // The warnings and debug lines of the calls, each as often as before.
        for (const QString& text : {QStringLiteral("不是一个 JSON 对象"), QStringLiteral("根字段不存在")}) {
            EXPECT_EQ(QtMessageLog::count(text), calls.filter(text).size()) << text.toStdString();
        }
        EXPECT_EQ(QtMessageLog::count("Update JSON:"), calls.filter("Update JSON:").size());
    }
}

TEST_F(ParamFileWriterTest, WhatQueuedBehindOneWriteGoesInWithTheNext)
{
    const QString file = path("current.json");
    writeAll(file, "{}");
    ParamFileWriter writer(disk->factory());
    disk->shutGate();
    writer.update(file, "Biases", "bias_fo", 1);
    ASSERT_TRUE(disk->waitForHeld(1));
    for (int value = 2; value <= 100; ++value) {
        writer.update(file, "Biases", "bias_fo", value);
    }
    disk->openGate();
    writer.flush();
    // There should be exactly two writes: the held one with value 1, and one write for all 99
    // updates queued behind it, in which the last value, 100, wins.
    EXPECT_EQ(writer.figures().writes, 2);
    EXPECT_GE(writer.figures().deepestQueue, 99);
    EXPECT_TRUE(readAll(file).contains("\"bias_fo\": 100"));
}

TEST_F(ParamFileWriterTest, AFailedWriteLeavesTheOldFileAndTheNextOneStillGoesIn)
{
    const QString file = path("current.json");
    // The exact four-space layout lets a byte comparison show that the file was not touched.
    const QByteArray old = "{\n    \"Biases\": {\n        \"bias_fo\": 1\n    }\n}";
    writeAll(file, old);
    ParamFileWriter writer(disk->factory());
    disk->failWrites = true;
    writer.update(file, "Biases", "bias_fo", 2);
    writer.flush();
    EXPECT_EQ(readAll(file), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"current.json"}); // no temporary left
    // The write-open warning is logged, and no "Update JSON:" line appears, since nothing was
    // written.
    EXPECT_TRUE(QtMessageLog::contains("无法打开 JSON 文件进行写入:"));
    EXPECT_FALSE(QtMessageLog::contains("Update JSON:"));

    disk->failWrites = false;
    writer.update(file, "Biases", "bias_hpf", 3);
    writer.flush();
    // bias_fo is still 1, so the failed update with value 2 was not kept and retried: only the new
    // key went in.
    EXPECT_EQ(readAll(file), "{\n    \"Biases\": {\n        \"bias_fo\": 1,\n        \"bias_hpf\": 3\n    }\n}");

    // A file that is gone is never made.
    QFile::remove(file);
    writer.update(file, "Biases", "bias_fo", 4);
    writer.flush();
    EXPECT_FALSE(QFile::exists(file));
    // A missing file is reported on reading, before any write is tried.
    EXPECT_TRUE(QtMessageLog::contains("无法打开 JSON 文件进行读取:"));
}

TEST_F(ParamFileWriterTest, DestructionWritesEverythingStillQueued)
{
    const QString file = path("current.json");
    writeAll(file, "{}");
    {
        ParamFileWriter writer(disk->factory());
        // Each write is slowed, so updates are still queued when the scope ends, and the
        // destructor must drain them.
        disk->delayMs = 50;
        disk->shutGate();
        writer.update(file, "Biases", "k0", 0);
        ASSERT_TRUE(disk->waitForHeld(1));
        for (int i = 1; i < 20; ++i) {
            writer.update(file, "Biases", QString("k%1").arg(i), i);
        }
        disk->openGate();
    }
    // All twenty keys, k0 to k19, must be in the file after destruction.
    const QByteArray written = readAll(file);
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(written.contains(QString("\"k%1\": %1").arg(i).toUtf8())) << i;
    }
}

// Threads that change values and wait for the file at once: each key ends at its thread's last
// value, and every flush saw its own thread's updates in the file.
TEST_F(ParamFileWriterTest, StressManyThreadsUpdatingAndFlushing)
{
    const QString file = path("current.json");
    writeAll(file, "{}");
    constexpr int kThreads = 4;
    constexpr int kValues = 150;
    std::atomic<int> missed{0};
    {
        // Built with no test disk, so there is no gate or delay. Real threads race over the same
        // file.
        ParamFileWriter writer;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                const QString key = QString("k%1").arg(t);
                for (int value = 1; value <= kValues; ++value) {
                    writer.update(file, "Biases", key, value);
                    // Every 25th value, the thread flushes and then reads the file, where its own
                    // latest value must already be. A miss is counted in an atomic and checked
                    // after the threads have joined.
                    if (value % 25 == 0) {
                        writer.flush();
                        const QByteArray now = readAll(file);
                        missed += now.contains(QString("\"%1\": %2").arg(key).arg(value).toUtf8()) ? 0 : 1;
                    }
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        writer.flush();
        // 4 threads times 150 values gives 600 updates.
        EXPECT_EQ(writer.figures().updates, kThreads * kValues);
    }
    EXPECT_EQ(missed.load(), 0);
    const QByteArray written = readAll(file);
    for (int t = 0; t < kThreads; ++t) {
        // Each thread's key must end at its last value, 150.
        EXPECT_TRUE(written.contains(QString("\"k%1\": %2").arg(t).arg(kValues).toUtf8())) << t;
    }
}

} // namespace
