/*
 * Picks a decoder by the format's name: only "EVT3" gets one, and any other name is logged as an
 * error and gives null.
 */
#include "tavrion/DecoderFactory.h"

#include "tavrion/EVT3Decoder.h"
#include "tavrion/Logger.h"

namespace tavrion {

std::unique_ptr<Decoder> DecoderFactory::createUniqueDecoder(const RawEventStreamFormat& format)
{
    if (format.name() == "EVT3") {
        return std::make_unique<EVT3Decoder>(format);
    }
    Logger::Instance().log_(Error, __FILE__, __LINE__, "Unsupported event stream format '%s'.", format.name().c_str());
    return nullptr;
}

} // namespace tavrion
