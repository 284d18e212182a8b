#pragma once

#include <vector>

#include "tavrion/Event2D.h"
#include "tavrion/EventTriggerIn.h"
#include "tavrion/Types.h"

namespace tavrion::fuzz {

// The decoder's contract (tavrion/Decoder.h) word by word, written plainly and slowly: what a
// stretch of EVT 3.0 words must deliver. Items keep the stream's order of events and triggers.
class Evt3Model {
public:
    struct Item {
        bool trigger = false;
        Event2D event;
        EventTriggerIn edge;
    };

    explicit Evt3Model(u8 oneByteMode = 0) : oneByteMode_(oneByteMode) {}

    void reset(u64 t);
    void take(u16 word);
    void takeBytes(const std::vector<u8>& bytes); // whole words only; an odd last byte is held back

    const std::vector<Item>& items() const { return items_; }
    u64 events() const { return events_; }
    u64 time() const { return reached_; }
    // True once the stream's time stepped below the time reached (not a wrap): seeks may then differ
    // from one pass, which the contract allows.
    bool steppedBack() const { return steppedBack_; }

private:
    u64 streamTime() const { return (wraps_ << 24) | (u64{high_} << 12) | low_; }
    void moveTime();
    void event(u16 x, u8 polarity);

    u8 oneByteMode_;
    u64 wraps_ = 0;
    u16 high_ = 0;
    u16 low_ = 0;
    u64 reached_ = 0;
    u16 y_ = 0;
    u16 base_ = 0;
    u8 basePolarity_ = 0;
    bool seenHigh_ = false;
    bool seenRow_ = false;
    bool steppedBack_ = false;
    u64 events_ = 0;
    std::vector<Item> items_;
};

} // namespace tavrion::fuzz
