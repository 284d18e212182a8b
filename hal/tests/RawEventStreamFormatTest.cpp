/*
 * Tests that RawEventStreamFormat splits a semicolon-separated text into a name, a width, a height
 * and key/value pairs. Blanks around each part are trimmed, and sizes that cannot be read fall
 * back to 0 without throwing. The tests also check that DecoderFactory returns an EVT3Decoder only
 * when the name is exactly "EVT3" and returns null for every other name.
 */
#include <gtest/gtest.h>

#include "tavrion/DecoderFactory.h"
#include "tavrion/EVT3Decoder.h"
#include "tavrion/RawEventStreamFormat.h"

using namespace tavrion;

namespace {

TEST(RawEventStreamFormat, ReadsNameSizeAndKeysIgnoringBlanks)
{
    // The first segment is the name; each later "key = value" segment is trimmed at both ends, so
    // " vendor = x y " gives "x y" with its inner blank kept.
    const RawEventStreamFormat format(" EVT3 ; height = 720;width=1280 ; vendor = x y ");
    EXPECT_EQ(format.name(), "EVT3");
    EXPECT_EQ(format.width(), 1280u);
    EXPECT_EQ(format.height(), 720u);
    EXPECT_EQ(format.get("vendor"), "x y");
    EXPECT_FALSE(format.get("missing").has_value());
    // The three keys are height, width and vendor; the name segment is not counted as a key.
    EXPECT_EQ(format.keys().size(), 3u);
}

TEST(RawEventStreamFormat, OddTextsNeverThrow)
{
    struct Case {
        const char* text;
        const char* name;
        u32 width;
        u32 height;
    };
    // Negative, non-numeric, trailing-junk and overflowing sizes all read as 0; segments with no
    // "=", an empty key or "==3" do not stop a later valid "height=480" from counting.
    const Case cases[] = {
        {"", "", 0, 0},
        {"EVT3", "EVT3", 0, 0},
        {";;;", "", 0, 0},
        {"EVT3;width=abc;height=-5", "EVT3", 0, 0},
        {"EVT3;width=99999999999999;height=12x", "EVT3", 0, 0},
        {"EVT3;junk;=7;width==3;height=480", "EVT3", 0, 480},
        {"EVT2;width=640;height=480", "EVT2", 640, 480},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const RawEventStreamFormat format(c.text);
        EXPECT_EQ(format.name(), c.name);
        EXPECT_EQ(format.width(), c.width);
        EXPECT_EQ(format.height(), c.height);
    }
}

TEST(DecoderFactory, MakesAnEvt3DecoderForEvt3Only)
{
    auto decoder = DecoderFactory::createUniqueDecoder(RawEventStreamFormat("EVT3;height=720;width=1280"));
    ASSERT_NE(decoder, nullptr);
    auto* evt3 = dynamic_cast<EVT3Decoder*>(decoder.get());
    ASSERT_NE(evt3, nullptr);
    EXPECT_EQ(evt3->format().width(), 1280u);
    EXPECT_EQ(decoder->getWordSize(), 2u);
    // Unknown keys and junk segments do not prevent an EVT3 decoder from being made.
    EXPECT_NE(DecoderFactory::createUniqueDecoder(RawEventStreamFormat("EVT3;junk;x=y")), nullptr);

    // The name must match exactly: case, inner blanks and trailing characters all lead to a null
    // decoder.
    for (const char* text : {"", "EVT2;height=720;width=1280", "evt3", "EVT 3", "EVT3x"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(DecoderFactory::createUniqueDecoder(RawEventStreamFormat(text)), nullptr);
    }
}

} // namespace
