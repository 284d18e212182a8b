#include <gtest/gtest.h>

#include "tavrion/DecoderFactory.h"
#include "tavrion/EVT3Decoder.h"

using namespace tavrion;

// The bookmark index tells the EVT 3.0 decoder apart through its type information across libraries.
TEST(DecoderFromDriver, FactoryDecoderCastsToEvt3Decoder)
{
    std::unique_ptr<Decoder> decoder = DecoderFactory::createUniqueDecoder(RawEventStreamFormat("EVT3;height=720;width=1280"));
    ASSERT_NE(decoder, nullptr);
    auto* evt3 = dynamic_cast<EVT3Decoder*>(decoder.get());
    ASSERT_NE(evt3, nullptr);
    std::vector<EventTriggerIn> triggers;
    const u8 words[] = {0x01, 0x80, 0x01, 0xA0}; // TIME_HIGH 1, EXT_TRIGGER rising on channel 0
    evt3->preprocessEventData(words, words + sizeof(words), triggers);
    ASSERT_EQ(triggers.size(), 1u);
    EXPECT_EQ(triggers[0].timestamp, 0x1000u);
    EXPECT_EQ(triggers[0].polarity, 1);
}
