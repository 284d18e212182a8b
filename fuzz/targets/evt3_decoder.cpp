// The EVT 3.0 decoder against a word-by-word model of its contract, the bytes split into calls at
// arbitrary (odd too) places: the same items in the same order, times that never go back, and
// countEvents, scanWords and the index build's passes agreeing with decode.
#include <algorithm>
#include <memory>
#include <string>

#include "Evt3Model.h"
#include "FuzzInput.h"
#include "tavrion/EVT3Decoder.h"
#include "tavrion/SplitMix64.h"

using namespace tavrion;
using namespace tavrion::fuzz;

namespace {

// Filled from the input's first byte: bit 0 turns reset on, bit 1 sets oneByteMode, and the six
// bits above give splitSeed; resetTo is read only when reset is on.
struct Setup {
    bool reset = false;
    u64 resetTo = 0;
    u8 oneByteMode = 0;
    u64 splitSeed = 0;
};

// Decoders are costly to make (a buffer of events each): with a reset, one kept decoder per pass
// serves every input, first brought to the state of a fresh one (row 0, vector base 0, polarity 0;
// the reset ends the start-up wait and drops a held byte). Without a reset each input takes new ones.
class Decoders {
public:
    // The static kept list grows to kPasses decoders on the first input with a reset and is reused
    // by every later one.
    explicit Decoders(const Setup& setup) : setup_(setup)
    {
        static std::vector<std::unique_ptr<EVT3Decoder>> kept;
        for (size_t i = 0; i < kPasses; ++i) {
            if (!setup.reset) {
                own_.push_back(std::make_unique<EVT3Decoder>());
                passes_[i] = own_.back().get();
                continue;
            }
            if (kept.size() <= i) {
                kept.push_back(std::make_unique<EVT3Decoder>());
            }
            EVT3Decoder& decoder = *kept[i];
            // The previous input's callbacks captured its locals, which no longer exist, so they
            // are cleared before the neutral words are decoded.
            decoder.setEventsStreamHandleCallback(nullptr);
            decoder.setTriggerInCallback(nullptr);
            const u8 neutral[] = {0x00, 0x00, 0x00, 0x30}; // EVT_ADDR_Y 0, VECT_BASE_X 0
            decoder.resetTimestamp(0);
            decoder.decode(neutral, neutral + sizeof neutral);
            passes_[i] = &decoder;
        }
        // The real reset comes after the neutral words, so each pass starts from resetTo exactly
        // as model.reset does.
        for (EVT3Decoder* decoder : passes_) {
            decoder->oneByteMode = setup.oneByteMode;
            if (setup.reset) {
                decoder->resetTimestamp(setup.resetTo);
            }
        }
    }
    EVT3Decoder& operator[](size_t pass) { return *passes_[pass]; }

    static constexpr size_t kPasses = 5;

private:
    Setup setup_;
    // Holds the fresh decoders of an input without a reset; passes_ only points into this list or
    // into kept.
    std::vector<std::unique_ptr<EVT3Decoder>> own_;
    EVT3Decoder* passes_[kPasses] = {};
};

// Calls `step` on consecutive pieces of `bytes`, each a copy of its own so that reads past it show.
template <class Step>
void inPieces(const std::vector<u8>& bytes, u64 seed, Step step)
{
    SplitMix64 random(seed);
    for (size_t at = 0; at < bytes.size();) {
        // Lengths are capped at the bytes left, so the last piece may be shorter; the short
        // pieces, taken when oneIn(4) holds, cut words and byte pairs apart.
        const size_t length = std::min<size_t>(bytes.size() - at, 1 + random.below(random.oneIn(4) ? 5 : 400));
        const std::vector<u8> piece(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                    bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
        step(piece.data(), piece.data() + piece.size());
        at += length;
    }
}

// Only these four fields are compared, the same ones the model's items are checked on.
bool sameEvent(const Event2D& a, const Event2D& b)
{
    return a.x == b.x && a.y == b.y && a.polarity == b.polarity && a.timestamp == b.timestamp;
}

bool sameEdge(const EventTriggerIn& a, const EventTriggerIn& b)
{
    return a.id == b.id && a.polarity == b.polarity && a.timestamp == b.timestamp;
}

std::string describe(const Evt3Model::Item& item)
{
    if (item.trigger) {
        return "trigger " + std::to_string(item.edge.id) + "/" + std::to_string(item.edge.polarity) + " at " +
               std::to_string(item.edge.timestamp);
    }
    return "event (" + std::to_string(item.event.x) + "," + std::to_string(item.event.y) + "," +
           std::to_string(item.event.polarity) + ") at " + std::to_string(item.event.timestamp);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    FuzzInput input(data, size);
    // For example flags 0x07 gives reset on, oneByteMode 1 and splitSeed 1.
    const u8 flags = input.byte();
    Setup setup;
    setup.reset = (flags & 1) != 0;
    setup.oneByteMode = (flags >> 1) & 1;
    setup.splitSeed = flags >> 2;
    if (setup.reset) {
        setup.resetTo = input.number(7); // below 2^56: far beyond any recording, short of the u64 end
    }
    const std::vector<u8> bytes = input.rest();

    Evt3Model model(setup.oneByteMode);
    if (setup.reset) {
        model.reset(setup.resetTo);
    }
    // The model takes all bytes at once while the decoder gets them in pieces, so any result that
    // depends on where the pieces split shows up as a mismatch.
    model.takeBytes(bytes);

    Decoders decoders(setup);
    EVT3Decoder& decoder = decoders[0];
    std::vector<Evt3Model::Item> got;
    u64 lastTime = 0;
    // Events and triggers go into one list in the order they are delivered, so their relative
    // order is checked as well as their content.
    decoder.setEventsStreamHandleCallback([&](Event2D* first, Event2D* last) {
        check(first < last, "an empty event range was delivered");
        for (; first < last; ++first) {
            Evt3Model::Item item;
            item.event = *first;
            got.push_back(item);
        }
    });
    decoder.setTriggerInCallback([&](EventTriggerIn edge) {
        Evt3Model::Item item;
        item.trigger = true;
        item.edge = edge;
        got.push_back(item);
    });
    inPieces(bytes, setup.splitSeed, [&](const u8* first, const u8* last) { decoder.decode(first, last); });

    const auto& expected = model.items();
    // The shared prefix is compared before the counts, so a failure names the first item that
    // differs rather than only a count mismatch; times are checked to never decrease, starting
    // from 0.
    for (size_t i = 0; i < std::min(got.size(), expected.size()); ++i) {
        const bool same = got[i].trigger == expected[i].trigger &&
                          (got[i].trigger ? sameEdge(got[i].edge, expected[i].edge)
                                          : sameEvent(got[i].event, expected[i].event));
        if (!same) {
            fail("item " + std::to_string(i) + ": decoded " + describe(got[i]) + ", the contract gives " +
                 describe(expected[i]));
        }
        const u64 t = got[i].trigger ? got[i].edge.timestamp : got[i].event.timestamp;
        if (t < lastTime) {
            fail("time goes back at item " + std::to_string(i));
        }
        lastTime = t;
    }
    check(got.size() == expected.size(), "decoded " + std::to_string(got.size()) + " items, the contract gives " +
                                             std::to_string(expected.size()));
    // Even without a mismatch in items, a wrong final time would make the next decode call start
    // from the wrong base.
    check(decoder.getCurrentTimestamp() == model.time(),
          "decoder time " + std::to_string(decoder.getCurrentTimestamp()) + ", the contract gives " +
              std::to_string(model.time()));

    EVT3Decoder& counter = decoders[1];
    u64 counted = 0;
    // Each pass splits the bytes with its own seed (splitSeed plus 1 to 4), so every method meets
    // splits that differ from decode's.
    inPieces(bytes, setup.splitSeed + 1,
             [&](const u8* first, const u8* last) { counted += counter.countEvents(first, last); });
    check(counted == model.events(), "countEvents gives " + std::to_string(counted) + ", decode delivers " +
                                         std::to_string(model.events()));
    check(counter.getCurrentTimestamp() == model.time(), "countEvents ends at another time than decode");

    EVT3Decoder& scanner = decoders[2];
    inPieces(bytes, setup.splitSeed + 2, [&](const u8* first, const u8* last) { scanner.scanWords(first, last); });
    check(scanner.getCurrentTimestamp() == model.time(), "scanWords ends at another time than decode");

    // The model's triggers in order, shared by the two passes below that list triggers.
    std::vector<EventTriggerIn> expectedEdges;
    for (const auto& item : expected) {
        if (item.trigger) {
            expectedEdges.push_back(item.edge);
        }
    }
    EVT3Decoder& indexer = decoders[3];
    std::vector<EventTriggerIn> edges;
    u64 indexed = 0;
    inPieces(bytes, setup.splitSeed + 3, [&](const u8* first, const u8* last) {
        // edges is one list that keeps growing across pieces, so triggers must not be lost or
        // repeated at piece boundaries.
        indexed += indexer.countEventsAndTriggers(first, last, edges);
    });
    check(indexed == model.events(), "countEventsAndTriggers counts another number of events than decode");
    // The four-iterator std::equal also fails when the two lists differ in length.
    check(std::equal(edges.begin(), edges.end(), expectedEdges.begin(), expectedEdges.end(), sameEdge),
          "countEventsAndTriggers lists other triggers than decode");

    EVT3Decoder& preprocessor = decoders[4];
    std::vector<EventTriggerIn> preprocessed;
    inPieces(bytes, setup.splitSeed + 4, [&](const u8* first, const u8* last) {
        // This pass is checked only on its triggers and its final time, not on an event count.
        preprocessor.preprocessEventData(first, last, preprocessed);
    });
    check(std::equal(preprocessed.begin(), preprocessed.end(), expectedEdges.begin(), expectedEdges.end(), sameEdge),
          "preprocessEventData lists other triggers than decode");
    check(preprocessor.getCurrentTimestamp() == model.time(), "preprocessEventData ends at another time than decode");
    return 0;
}
