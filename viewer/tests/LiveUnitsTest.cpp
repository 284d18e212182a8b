// The plain units of the live road: address and firmware checks, the status line, the worker.
#include "CallbackGate.h"
#include "CameraChecks.h"
#include "LiveStatusText.h"
#include "QtMessageLog.h"
#include "WorkerThread.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <stdexcept>
#include <thread>

namespace {

TEST(CameraChecks, SubnetsCompareUnderTheMaskAndABadTextIsAnotherSegment)
{
    struct Case {
        const char* ip1;
        const char* ip2;
        const char* mask;
        bool same;
    };
    // Two addresses match when they agree on every bit the mask keeps. Text that does not parse as
    // dotted IPv4, including an empty mask, an octet of 300 and IPv6, gives false.
    const Case cases[] = {
        {"192.168.1.20", "192.168.2.5", "255.255.255.0", false},
        {"192.168.1.20", "192.168.2.5", "255.255.0.0", true},
        {"192.168.1.10", "192.168.1.2", "255.255.255.0", true},
        {"10.0.0.1", "192.168.1.2", "0.0.0.0", true},
        // The top byte counts: a signed conversion must not blur it.
        {"200.1.1.1", "72.1.1.1", "255.0.0.0", false},
        {"192.168.1.300", "192.168.1.2", "255.255.255.0", false},
        {"not an address", "192.168.1.2", "255.255.255.0", false},
        {"192.168.1.2", "192.168.1.2", "", false},
        {"", "", "255.255.255.0", false},
        {"fe80::1", "fe80::2", "255.255.255.0", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isSameSubnet(c.ip1, c.ip2, c.mask), c.same) << c.ip1 << " " << c.ip2 << " " << c.mask;
    }
}

TEST(CameraChecks, FirmwareVersionsCompareAsNumbersAndAnUnparsableTextWarns)
{
    struct Case {
        const char* version;
        bool atLeast;
        bool warns;
    };
    // Compared with 1.7.2 number by number. Leading zeros read as plain numbers, 1.7 ranks below
    // 1.7.2, and a prefix other than Kelvra still parses. A lowercase v or a missing number warns
    // and gives false; a number too large for an integer still counts as newer, without a warning.
    const Case cases[] = {
        {"Kelvra_V1.7", false, false},  {"kelvra_v1.8", false, true},   {"Kelvra_V1.7.2", true, false},
        {"Kelvra_V1.10.0", true, false}, {"X_V2", true, false},         {"Kelvra_V1.7.1", false, false},
        {"Kelvra_V1.8", true, false},    {"Kelvra_V01.007.002", true, false},
        // Only three numbers are read: the fourth does not lift 1.7.1 over 1.7.2.
        {"Kelvra_V1.7.1.9", false, false},
        {"Kelvra_V99999999999999999999", true, false}, {"", false, true}, {"Kelvra_V", false, true},
    };
    for (const Case& c : cases) {
        // Cleared for each case so that the warning check sees only this call's messages.
        QtMessageLog::clear();
        EXPECT_EQ(isVersionAtLeast(c.version, "Kelvra_V1.7.2"), c.atLeast) << c.version;
        EXPECT_EQ(QtMessageLog::contains(QStringLiteral("Cannot parse version from:")), c.warns) << c.version;
    }
    QtMessageLog::clear();
}

TEST(LiveStatusText, RatesBecomeTheTwoPartsOfTheStatusLine)
{
    struct Case {
        uint64_t bytes;
        uint64_t events;
        const char* bandwidth;
        const char* eventRate;
    };
    // Bytes are divided by 1,048,576 and events by 1,000,000, each shown with one decimal. For
    // example 1,572,864 bytes give 1.5 MB/s, 104,857 bytes give 0.0999… and round to 0.1, and
    // 49,999 events give 0.049999 and round to 0.0.
    const Case cases[] = {
        {0, 0, " Bandwidth: 0.0 MB/s ", " Events: 0.0 MEv/s "},
        {1048576, 1000000, " Bandwidth: 1.0 MB/s ", " Events: 1.0 MEv/s "},
        {1572864, 2000000, " Bandwidth: 1.5 MB/s ", " Events: 2.0 MEv/s "},
        // Mebibytes, not megabytes; events in millions.
        {1000000, 123456789, " Bandwidth: 1.0 MB/s ", " Events: 123.5 MEv/s "},
        {52428800, 50000000, " Bandwidth: 50.0 MB/s ", " Events: 50.0 MEv/s "},
        {104857, 49999, " Bandwidth: 0.1 MB/s ", " Events: 0.0 MEv/s "},
        {std::numeric_limits<uint64_t>::max(), std::numeric_limits<uint64_t>::max(),
         " Bandwidth: 17592186044416.0 MB/s ", " Events: 18446744073709.6 MEv/s "},
    };
    for (const Case& c : cases) {
        const LiveStatusText text = LiveStatusText::from(tavrion::TrStatisticInfo(c.bytes, c.events));
        EXPECT_EQ(text.bandwidth, QString::fromLatin1(c.bandwidth)) << c.bytes;
        EXPECT_EQ(text.eventRate, QString::fromLatin1(c.eventRate)) << c.events;
        // Both blanks stay where the two parts meet.
        EXPECT_EQ(text.line(), QString::fromLatin1(c.bandwidth) + QString::fromLatin1(c.eventRate));
    }
}

TEST(WorkerThread, RunsItsTaskOffTheCallerThreadReportsAndDeletesItself)
{
    struct Case {
        const char* name;
        bool hasTask;
        bool throws;
        bool completes;
    };
    // A task that throws still emits taskCompleted once. With no task nothing runs on the worker
    // and no completion is emitted, yet the worker still deletes itself.
    const Case cases[] = {
        {"a task", true, false, true},
        {"a task that throws", true, true, true},
        {"no task", false, false, false},
    };
    for (const Case& c : cases) {
        std::atomic<bool> ranElsewhere{false};
        const auto caller = std::this_thread::get_id();
        std::function<void()> task;
        if (c.hasTask) {
            task = [&, throws = c.throws] {
                ranElsewhere = std::this_thread::get_id() != caller;
                if (throws) {
                    throw std::runtime_error("unplugged");
                }
            };
        }
        // The QPointer turns null when the worker is deleted, which is how the wait below detects
        // the self-deletion.
        QPointer<WorkerThread> worker = new WorkerThread(task);
        QSignalSpy completed(worker.data(), &WorkerThread::taskCompleted);
        worker->start();
        // Gone once finished: deleteLater on the thread it lives in.
        ASSERT_TRUE(QTest::qWaitFor([&] { return worker.isNull(); }, 10000)) << c.name;
        EXPECT_EQ(completed.count(), c.completes ? 1 : 0) << c.name;
        EXPECT_EQ(ranElsewhere.load(), c.hasTask) << c.name;
    }
}

TEST(CallbackGate, AClosedGateWaitsForTheCallInFlightAndLetsNothingPassAfter)
{
    CallbackGate gate;
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
    std::atomic<int> passed{0};
    // Holds a callback inside the gate until release is set, so close() meets a call in flight.
    std::thread caller([&] {
        gate.pass([&] {
            inside = true;
            while (!release.load()) {
                std::this_thread::yield();
            }
            ++passed;
        });
    });
    // Waits until the callback is really running before starting the closer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return inside.load(); }, 10000));
    std::atomic<bool> closing{false};
    // Starts at -1, so a closer that never records a value shows as a failure.
    std::atomic<int> passedWhenClosed{-1};
    std::thread closer([&] {
        closing = true;
        gate.close();
        passedWhenClosed = passed.load();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return closing.load(); }, 10000));
    // The release lets the callback count its pass; close() must not return before then, so
    // passedWhenClosed reads 1.
    release = true;
    closer.join();
    caller.join();
    // The close returned only after the call in flight had finished.
    EXPECT_EQ(passedWhenClosed.load(), 1);
    EXPECT_EQ(passed.load(), 1);
    // Once closed, pass() returns false and does not run its callback, leaving the count at 1.
    EXPECT_FALSE(gate.pass([&] { ++passed; }));
    EXPECT_EQ(passed.load(), 1);
}

} // namespace
