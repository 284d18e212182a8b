#pragma once

#include <vector>

#include "tavrion/Types.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

// A vendor control frame: an 8-byte header (command code, then payload length in bytes, both least
// significant byte first) followed by 32-bit payload words.
class TAVRION_HAL_EXPORT CtrlFrame {
public:
    static constexpr std::size_t HeaderSize = 8;

    explicit CtrlFrame(u32 command);
    CtrlFrame(const CtrlFrame&);
    CtrlFrame(CtrlFrame&&) noexcept;
    CtrlFrame& operator=(const CtrlFrame&);
    CtrlFrame& operator=(CtrlFrame&&) noexcept;

    // The command code.
    virtual u32 get_property() const;
    // Writes the payload length into the header.
    virtual void updateSize();
    // updateSize(), then the first byte.
    virtual u8* frame();
    virtual std::size_t frame_size() const;
    // Puts the answer in place of the request (the transport's answer buffer gets the request).
    virtual void swap_req_and_answer(std::vector<u8>& answer);
    // Virtual so that a derived frame can be deleted through this class.
    virtual ~CtrlFrame();

    void push_back32(u32 word);
    std::size_t payloadWordCount() const;
    // Throws std::out_of_range for a word the frame lacks.
    u32 payloadWord(std::size_t index) const;

private:
    std::vector<u8> bytes_;
};

} // namespace tavrion
