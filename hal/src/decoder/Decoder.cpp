/*
 * Stores the event and trigger callbacks that decoders call while decoding; each setter replaces
 * the earlier callback.
 */
#include "tavrion/Decoder.h"

namespace tavrion {

Decoder::~Decoder() = default;

void Decoder::setEventsStreamHandleCallback(EventsCallback callback)
{
    eventsCallback_ = std::move(callback);
}

void Decoder::setTriggerInCallback(TriggerCallback callback)
{
    triggerCallback_ = std::move(callback);
}

} // namespace tavrion
