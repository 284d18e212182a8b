#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "SimulationFixture.h"
#include "tavrion/DataTransfer.h"
#include "tavrion/DecoderFactory.h"
#include "tavrion/EventStream.h"
#include "tavrion/RawEventStreamFormat.h"
#include "tavrion/ReplaySource.h"
#include "tavrion/SimulatedRegisterFile.h"
#include "tavrion/SyntheticEventGenerator.h"
#include "tavrion/UsbInterface.h"

using namespace tavrion;
using namespace std::chrono_literals;

namespace {

constexpr u64 kDuration = 4 * 4096;

SyntheticStretch makeStretch()
{
    SyntheticStreamOptions options;
    options.eventRate = 2'000'000;
    SyntheticEventGenerator generator(options);
    return generator.next(kDuration);
}

// Decodes what a source appended, piece by piece, with one decoder as a host would.
struct Reader {
    std::unique_ptr<Decoder> decoder = DecoderFactory::createUniqueDecoder(RawEventStreamFormat("EVT3;height=720;width=1280"));
    std::vector<u64> times;

    Reader()
    {
        decoder->setEventsStreamHandleCallback([this](Event2D* f, Event2D* l) {
            for (; f < l; ++f) {
                times.push_back(f->timestamp);
            }
        });
    }
    std::vector<u64> decode(const u8* first, const u8* last)
    {
        times.clear();
        decoder->decode(first, last);
        return times;
    }
};

// A replayed stretch and a host decoding what it hands out.
class ReplaySourceTest : public ::testing::Test {
protected:
    const SyntheticStretch stretch = makeStretch();
    sim::ReplaySource source{stretch.bytes, stretch.events.size(), kDuration};
    Reader reader;
    sim::SensorOutputState state;
    sim::EmissionTruth truth;
};

TEST_F(ReplaySourceTest, HandsOutEachEventWhenTheDeviceTimeReachesItAndMarksWhereTimeAdvances)
{
    u64 decoded = 0;
    u64 from = 0;
    // Three repetitions in steps of 700 us, which cut the stretch's time steps anywhere.
    for (u64 to = 700; to <= 3 * kDuration + 4096; to += 700) {
        std::vector<u8> out;
        source.produce(from, to, state, out, truth);
        const auto& marks = *source.lastTimeMarks();
        ASSERT_EQ(marks.empty(), out.empty());
        for (size_t k = 0; k < marks.size(); ++k) {
            const size_t end = k + 1 < marks.size() ? marks[k + 1].offset : out.size();
            ASSERT_LT(marks[k].offset, end);
            for (u64 t : reader.decode(out.data() + marks[k].offset, out.data() + end)) {
                ASSERT_EQ(t, marks[k].time) << "at " << to;
                ASSERT_LE(t, to);
                ++decoded;
            }
        }
        from = to;
    }
    EXPECT_EQ(decoded, truth.events);
    EXPECT_GE(decoded, 2 * stretch.events.size());
}

TEST_F(ReplaySourceTest, TimeTheDeviceSkippedPassesWithoutEventsAndTimeStaysRight)
{
    std::vector<u8> out;
    source.produce(0, 1000, state, out, truth);
    reader.decode(out.data(), out.data() + out.size());
    // The device did not stream for ten repetitions.
    const u64 from = 10 * kDuration + 1234;
    out.clear();
    source.produce(from, from + 5000, state, out, truth);
    const auto times = reader.decode(out.data(), out.data() + out.size());
    ASSERT_FALSE(times.empty());
    for (u64 t : times) {
        ASSERT_GT(t, from);
        ASSERT_LE(t, from + 5000);
    }
}

// The device's ground truth dates each hand-over by the event times the buffer carries.
using ReplayHandOverTest = SimulationTest;

TEST_F(ReplayHandOverTest, EachHandOverCarriesTheEventTimesItRecords)
{
    const SyntheticStretch stretch = makeStretch();
    sim::DeviceIdentity id;
    id.serial = "R";
    id.vendorId = 0x04B4;
    id.productId = 0x00F5;
    auto device = sim::addUsbCamera(id);
    device->setSource(std::make_shared<sim::ReplaySource>(stretch.bytes, stretch.events.size(), kDuration));
    device->setHandOverLog(true);
    auto interface = UsbInterface::createUsbInterface(UsbInterface::findUsbDvsCamera(0x04B4, 0x00F5).at(0));
    // Small buffers, so that most hand-overs hold part of a time step.
    EventStream stream(createDataTransferUniquePtr(interface, 2, 4096, 4096, 0x52));
    device->registerFile()->poke(sim::SimulatedDevice::TimeBaseControl, 1);
    device->registerFile()->poke(sim::SimulatedDevice::ReadoutControl, 0);
    Reader reader;
    std::vector<std::pair<u64, u64>> ranges; // per buffer taken, the decoded first and last time
    stream.start();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (ranges.size() < 200 && std::chrono::steady_clock::now() < deadline) {
        if (stream.waitNextBuffer() > 0) {
            while (auto buffer = stream.getLatestBuffer()) {
                const auto& data = **buffer;
                const auto times = reader.decode(data.data(), data.data() + data.size());
                ranges.emplace_back(times.empty() ? 0 : times.front(), times.empty() ? 0 : times.back());
            }
        }
    }
    stream.stop();
    // The host's buffers as the device filled them: a hand-over may join the buffer before it.
    std::vector<sim::HandOver> buffers;
    for (const auto& h : device->handOvers()) {
        if (h.joined && !buffers.empty()) {
            buffers.back().lastTime = h.lastTime;
        } else {
            buffers.push_back(h);
        }
    }
    ASSERT_GE(ranges.size(), 200u);
    ASSERT_GE(buffers.size(), ranges.size());
    u64 nextFirst = ~u64{0}; // the first event time after buffer i
    for (size_t i = ranges.size() - 1; i >= 1; --i) { // the decoder starts at the first TIME_HIGH
        EXPECT_GE(buffers[i].ringFill, 1u);
        if (ranges[i].second == 0) {
            continue; // a buffer of time words only
        }
        EXPECT_LE(buffers[i].firstTime, ranges[i].first) << i;
        // A buffer may end on the time word of events that the next one carries.
        EXPECT_GE(buffers[i].lastTime, ranges[i].second) << i;
        EXPECT_LE(buffers[i].lastTime, nextFirst) << i;
        nextFirst = ranges[i].first;
    }
}

} // namespace
