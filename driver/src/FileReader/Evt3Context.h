#pragma once

#include <optional>
#include <vector>

#include "tavrion/Types.h"
#include "tavrion/tavriondriver_export.h"

namespace tavrion {

// The state an EVT 3.0 decoder holds at a point of a stream that the time alone does not give:
// the row, the vector base x and its polarity, and the last time words. EVT 3.0 words carry
// their type in their top four bits, so the state can be recovered by walking back from the
// point word by word, nearest word first.
class TAVRION_DRIVER_EXPORT Evt3Context {
public:
    static constexpr u16 EVT_ADDR_Y = 0x0;
    static constexpr u16 VECT_BASE_X = 0x3;
    static constexpr u16 VECT_12 = 0x4;
    static constexpr u16 VECT_8 = 0x5;
    static constexpr u16 TIME_LOW = 0x6;
    static constexpr u16 TIME_HIGH = 0x8;

    // Takes the next word walking backwards.
    void takeWordBackward(u16 word);
    // Takes the next word walking forwards from a point whose state is known.
    void takeWordForward(u16 word);
    // Fills what the words walked back over left open from the state where the walk stopped.
    void completeWith(const Evt3Context& before);
    // The state at the start of a stream, as a decoder begins it.
    static Evt3Context atStreamStart();
    // The row and the vector state are known: earlier words cannot change them.
    bool addressComplete() const { return y_ && base_; }
    // The time words are known as well.
    bool complete() const { return addressComplete() && time_high_ && time_low_; }

    // What a decoder holds at the point; a state never set reads as at the start of a stream.
    u16 y() const { return y_.value_or(0); }
    u16 baseX() const;
    u8 polarity() const { return polarity_; }
    std::optional<u16> timeHighWord() const { return time_high_; }
    std::optional<u16> timeLowWord() const { return time_low_; }

    // Little-endian words that give a decoder just reset to the point's time this address state:
    // an EVT_ADDR_Y, then a VECT_BASE_X (followed by empty VECT_8 words for a base beyond 11 bits).
    std::vector<u8> addressWords() const;

    static u16 typeOf(u16 word) { return static_cast<u16>(word >> 12); }
    static void appendWord(std::vector<u8>& out, u16 word);

private:
    std::optional<u16> y_;
    std::optional<u16> base_; // the last VECT_BASE_X value, once found
    u32 vector_advance_ = 0; // base x steps of the vector words between that word and the point
    u8 polarity_ = 0;
    std::optional<u16> time_high_;
    std::optional<u16> time_low_;
};

} // namespace tavrion
