/*
 * Loads a raw recording into memory after its header and cuts it into chunks of 4096 bytes. For
 * each chunk it keeps the decoder's timestamp at the chunk's end and the chunk's event count.
 * produce then hands out whole chunks in order. A chunk goes out once the device time elapsed
 * since the first call reaches that chunk's recording time, measured from the first chunk's end.
 */
#include "RawRecordingSource.h"

#include <fstream>
#include <iterator>

#include "tavrion/DecoderFactory.h"
#include "tavrion/DvsFileHeader.h"
#include "tavrion/DvsFileInfo.h"
#include "tavrion/Logger.h"
#include "tavrion/RawEventStreamFormat.h"

namespace tavrion::sim {

namespace {

// Pacing granularity: a chunk is sent whole or not at all.
constexpr size_t kChunkBytes = 4096;

} // namespace

RawRecordingSource::RawRecordingSource(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    DvsFileInfo info;
    try {
        // A failed open or header read leaves chunks_ empty, so loaded() is false and produce
        // emits nothing.
        if (!in || !readDvsFileHeader(in, info)) {
            Logger::Instance().log_(Error, __FILE__, __LINE__, "Cannot read raw recording header: %s", path.c_str());
            return;
        }
        data_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception& e) {
        Logger::Instance().log_(Error, __FILE__, __LINE__, "Cannot read raw recording %s: %s", path.c_str(), e.what());
        // Partial data from a failed read are dropped for the same reason.
        data_.clear();
        return;
    }
    auto decoder = DecoderFactory::createUniqueDecoder(RawEventStreamFormat("EVT3;height=720;width=1280"));
    // One decoder runs through every chunk in order, so its timestamp after each chunk is the time
    // reached at that chunk's end.
    for (size_t begin = 0; begin < data_.size(); begin += kChunkBytes) {
        const size_t end = std::min(data_.size(), begin + kChunkBytes);
        const u64 events = decoder->countEvents(data_.data() + begin, data_.data() + end);
        chunks_.push_back({begin, end, decoder->getCurrentTimestamp(), events});
    }
}

void RawRecordingSource::produce(u64, u64 toUs, const SensorOutputState&, std::vector<u8>& out, EmissionTruth& truth)
{
    if (chunks_.empty()) {
        return;
    }
    // The first call ties the first chunk's end to this device time: elapsed is 0 there, so that
    // chunk goes out at once.
    if (!started_) {
        started_ = true;
        deviceStart_ = toUs;
    }
    const u64 elapsed = toUs - deviceStart_;
    const u64 origin = chunks_.front().timeAfter;
    // Example: origin 1000, a chunk with timeAfter 6000 and deviceStart_ 50000: it goes out on the
    // first call whose toUs reaches 55000.
    while (next_ < chunks_.size() && chunks_[next_].timeAfter - origin <= elapsed) {
        const Chunk& chunk = chunks_[next_++];
        out.insert(out.end(), data_.begin() + static_cast<std::ptrdiff_t>(chunk.begin),
                   data_.begin() + static_cast<std::ptrdiff_t>(chunk.end));
        truth.addEvents(chunk.events, chunk.timeAfter);
    }
}

} // namespace tavrion::sim
