#pragma once

#include <memory>

#include "tavrion/Decoder.h"
#include "tavrion/RawEventStreamFormat.h"
#include "tavrion/tavrionhal_export.h"

namespace tavrion {

class TAVRION_HAL_EXPORT DecoderFactory {
public:
    // The decoder for the format's encoding; empty (and logged) for an encoding we do not know.
    static std::unique_ptr<Decoder> createUniqueDecoder(const RawEventStreamFormat& format);
};

} // namespace tavrion
