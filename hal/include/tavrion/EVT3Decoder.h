#pragma once

#include <memory>
#include <vector>

#include "tavrion/Decoder.h"
#include "tavrion/RawEventStreamFormat.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// The decoder of the published EVT 3.0 encoding; the contract is Decoder's.
class TAVRION_HAL_EXPORT EVT3Decoder : public Decoder {
public:
    EVT3Decoder();
    // The format's width and height are kept for callers and limit nothing.
    explicit EVT3Decoder(const RawEventStreamFormat& format);
    ~EVT3Decoder() override;

    using Decoder::countEvents;
    using Decoder::decode;
    using Decoder::scanWords;

    u64 countEvents(const u8* first, const u8* last) override;
    void decode(const u8* first, const u8* last) override;
    void scanWords(const u8* first, const u8* last) override;
    u64 getCurrentTimestamp() const override;
    void resetTimestamp(u64 t) override;
    size_t getWordSize() const override;
    u64 getByteRate() const override;
    u64 getEventRate() const override;
    // Stored for the combined camera; changes nothing that is decoded.
    void setSyncTimestamp(u64 t) override;
    u64 getSyncTimestamp() const;

    // Appends the range's triggers (with the times decode would give them) and advances the state
    // like decode, delivering nothing: the first pass of an index build.
    void preprocessEventData(const u8* first, const u8* last, std::vector<EventTriggerIn>& triggers);
    // preprocessEventData and countEvents in one pass: appends the range's triggers and returns
    // the number of events decode would deliver (an index build reads each chunk once).
    u64 countEventsAndTriggers(const u8* first, const u8* last, std::vector<EventTriggerIn>& triggers);

    const RawEventStreamFormat& format() const;

    // 0: the EXT_TRIGGER edge value is bit 0. 1 (the combined camera): bits 1-0, so 0, 1 or 2.
    u8 oneByteMode = 0;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tavrion
