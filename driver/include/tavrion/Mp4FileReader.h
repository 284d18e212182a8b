#pragma once

#include <string>
#include <vector>

#include "tavrion/ApsFileReader.h"
#include "tavrion/FfmpegDeleter.h"
#include "tavrion/tavriondriver_export.h"

struct AVCodec;
struct AVStream;

namespace tavrion {

// The reader of MP4 frame videos. Frames it hands out refer to its own conversion buffer and stay
// valid until the next read or its destruction; keep a clone() to hold one longer.
class TAVRION_DRIVER_EXPORT Mp4FileReader : public ApsFileReader {
public:
    explicit Mp4FileReader(std::string path);
    ~Mp4FileReader() override;

    bool loadFile() override;
    bool seekTime(u64 t) override;
    bool getTimeStamps(std::vector<u64>& out) override;
    bool getNextFrame(ApsFrame& frame) override;
    bool getNFrame(int n, ApsFrame& frame) override;
    bool getFrameGivenTimeStamp(u64 t, ApsFrame& frame) override;

private:
    bool openDecoder();
    bool readFrameTimestamps();
    // The next frame out of the decoder into frame_, reading packets and draining at the end.
    bool decodeNextFrame(u64& time);
    bool convertFrame();
    // Rows [first, last) of the picture from the decoded frame, with a scaler of their own.
    bool convertRows(SwsContextPtr& sws, int first, int last);
    // Converts the decoded frame and lets `frame` refer to the conversion buffer.
    bool handOutFrame(u64 time, ApsFrame& frame);
    bool seekInput(u64 t);
    u64 toMicroseconds(i64 pts) const;
    i64 toStreamTime(u64 t) const;
    void close();

    std::string path_;
    std::vector<u64> frameTimes_;
    FormatContextPtr input_;
    int videoStreamIndex_ = -1;
    AVStream* videoStream_ = nullptr;
    const AVCodec* decoder_ = nullptr;
    CodecContextPtr decoderCtx_;
    SwsContextPtr sws_;
    SwsContextPtr swsLower_; // the lower part of a picture converted in two
    std::vector<u8> buffer_;
    PacketPtr packet_;
    FramePtr frame_;
    bool inputEnded_ = false;
};

} // namespace tavrion
