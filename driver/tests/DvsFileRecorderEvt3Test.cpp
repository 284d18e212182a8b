#include "RecorderFixture.h"

#include "tavrion/DecoderFactory.h"
#include "tavrion/DvsFileReader.h"
#include "tavrion/Evt3Encoder.h"
#include "tavrion/RawEventStreamFormat.h"

namespace tavrion::recorder_test {
namespace {

bool sameEvent(const Event2D& a, const Event2D& b)
{
    return a.x == b.x && a.y == b.y && a.polarity == b.polarity && a.timestamp == b.timestamp;
}

std::vector<Event2D> sceneEvents(u64 from, u64 to)
{
    std::vector<Event2D> events;
    for (u64 t = from; t < to; t += 2) {
        const u64 k = t / 2;
        events.emplace_back(static_cast<u16>((k * 37) % 1280), static_cast<u16>((k * 11) % 720), static_cast<u8>(k & 1), t);
    }
    return events;
}

// Real EVT 3.0 words through a cached recording, as a camera feeds it, and back through the reader,
// which starts decoding at the header's time.
TEST_F(RecorderTest, Evt3StreamSurvivesACachedRecording)
{
    const RawEventStreamFormat format("EVT3;height=720;width=1280");
    auto cameraDecoder = DecoderFactory::createUniqueDecoder(format);
    ASSERT_NE(cameraDecoder, nullptr);
    rec->setTimeStampCallback([&cameraDecoder] { return cameraDecoder->getCurrentTimestamp(); });
    rec->setFileCacheTime(5, cacheDir());

    Evt3Encoder encoder;
    std::vector<Event2D> sent;
    const std::string path = tmp.file("out.raw");
    constexpr u64 kStep = 20000; // one camera buffer per 20 ms of stream
    u64 bytes = 0;
    for (u64 t = 0; t < 2500000; t += kStep) {
        if (t == 1500000) {
            DvsFileInfo info = infoFor(kSerial, cameraDecoder->getCurrentTimestamp());
            ASSERT_TRUE(rec->startRecording(path, info));
        }
        const auto events = sceneEvents(t, t + kStep);
        std::vector<u8> raw;
        encoder.encodeEvents(events, raw);
        sent.insert(sent.end(), events.begin(), events.end());
        // As the engine does: the recorder first, then the decoder.
        bytes += raw.size();
        rec->writeData(raw);
        cameraDecoder->decode(raw);
    }
    ASSERT_TRUE(rec->stopRecording());
    ASSERT_TRUE(waitSaved(path));

    const Recording r = readRecording(path);
    ASSERT_TRUE(r.parsed);
    ASSERT_GT(bytes, 4 * DvsFileRecorder::kHandOverSize);
    // The oldest kept file is the first of the cycle: the header dates its first byte.
    EXPECT_EQ(r.info.dvs_start_timestamp, 0u);
    auto reader = DvsFileReader::createFileReader(path);
    ASSERT_TRUE(reader && reader->loadFile());
    u64 count = 0;
    ASSERT_TRUE(reader->getMaxEvents(count));
    ASSERT_EQ(count, sent.size());
    const auto got = reader->getNEventsGivenStartEvent(0, count);
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), sent.size());
    for (std::size_t i = 0; i < got->size(); ++i) {
        ASSERT_TRUE(sameEvent((*got)[i], sent[i])) << "event " << i;
    }
}

} // namespace
} // namespace tavrion::recorder_test
