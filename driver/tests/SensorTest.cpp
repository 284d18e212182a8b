/*
 * Tests the three sensor classes by recording every callback they make: which scripts they run,
 * which register fields and whole registers they write, with what values, at what time, and
 * whether the event stream had started at that moment. Recorder stamps each call as it arrives,
 * and expectFieldWrites compares the recorded field writes with a list that gives a least time gap
 * before each write. A parameterized suite runs the same missing-callback cases on both event
 * sensors and matches their logged texts by sensor name. The last tests wire the sensors to a
 * RegisterController over a SimulatedRegisterFile, then check the values left in the file and that
 * a write failure escapes from init.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CapturedStdout.h"
#include "tavrion/Genx320Sensor.h"
#include "tavrion/Imx415Sensor.h"
#include "tavrion/Imx6x6Sensor.h"
#include "tavrion/RegisterController.h"
#include "tavrion/RegisterOperationSequences.h"
#include "tavrion/RegisterTables.h"
#include "tavrion/SimulatedRegisterFile.h"

namespace tavrion {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

// Every callback call of a sensor, in order, with the time it came.
struct Call {
    // Script, Field and Whole match the three callbacks a sensor can call: run a sequence, write
    // one field, write a whole register.
    enum Kind { Script, Field, Whole } kind;
    std::vector<RegisterOperation> script;
    std::string reg;
    std::string field;
    u32 value = 0;
    // Set by push when the call arrives, not by the caller.
    Clock::time_point at;
    // Read from the sensor's stream when the call arrives, so a test can tell whether a write came
    // before or after the stream started.
    bool streamStarted = false;
};

class Recorder {
public:
    std::vector<Call> calls;
    const Sensor* sensor = nullptr;

    // A false flag leaves that callback unset, so a test can watch how the sensor reacts when it
    // is missing; the sensor pointer is kept for push to query.
    void attach(Sensor& s, bool sequence = true, bool fields = true, bool whole = true)
    {
        sensor = &s;
        if (sequence) {
            s.setApplyRegisterOperationSequenceCallback([this](const std::vector<RegisterOperation>& ops) {
                // Braced in Call's member order: kind, script, reg, field, value, at; push fills
                // at and streamStarted.
                push({Call::Script, ops, {}, {}, 0, {}});
            });
        }
        if (fields) {
            s.setWriteRegisterFieldCallback([this](const std::string& reg, const std::string& field, uint32_t v) {
                push({Call::Field, {}, reg, field, v, {}});
            });
        }
        if (whole) {
            s.setWriteRegisterCallback([this](const std::string& reg, uint32_t v) { push({Call::Whole, {}, reg, {}, v, {}}); });
        }
    }

    // Keeps only the calls of one kind, in the order they came.
    std::vector<Call> of(Call::Kind kind) const
    {
        std::vector<Call> out;
        for (const auto& c : calls) {
            if (c.kind == kind) {
                out.push_back(c);
            }
        }
        return out;
    }

private:
    void push(Call c)
    {
        c.at = Clock::now();
        // Before init the sensor has no stream, so a null stream counts as not started.
        c.streamStarted = sensor->getEventStream() != nullptr && sensor->getEventStream()->isStarted();
        calls.push_back(std::move(c));
    }
};

struct FieldWrite {
    const char* reg;
    const char* field;
    u32 value;
    // A lower bound only; the first write in a list has no gap to check.
    long minGapBeforeUs; // the least time since the previous field write
};

void expectFieldWrites(const std::vector<Call>& fields, const std::vector<FieldWrite>& expected)
{
    // Asserting the count first keeps the indexing below inside both vectors.
    ASSERT_EQ(fields.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "write " << i << " " << expected[i].reg << "." << expected[i].field);
        EXPECT_EQ(fields[i].reg, expected[i].reg);
        EXPECT_EQ(fields[i].field, expected[i].field);
        EXPECT_EQ(fields[i].value, expected[i].value);
        if (i > 0) {
            // Compares arrival stamps of neighbouring writes, e.g. a 100 µs entry fails if the
            // write came less than 100 µs after the one before it.
            EXPECT_GE(fields[i].at - fields[i - 1].at, microseconds(expected[i].minGapBeforeUs));
        }
    }
}

// Defaults to the imx636 table; pass the GenX320 table and size to get a device for that sensor.
std::shared_ptr<Interface> makeDevice(const RegisterInfo* table = imx636RegisterMap, u32 rows = imx636RegisterMapSize)
{
    auto file = std::make_shared<SimulatedRegisterFile>(table, rows);
    file->setDelayScale(0);
    return std::make_shared<SimulatedRegisterInterface>(file);
}

bool logged(const std::vector<std::string>& lines, const std::string& level, const std::string& message)
{
    for (const auto& line : lines) {
        // A line matches when it contains both the level and the message anywhere, not only as
        // separate fields.
        if (line.find(level) != std::string::npos && line.find(message) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The field writes both event sensors begin their settings with; two of them must come at least
// 100 µs after the write before.
const std::vector<FieldWrite> temperatureWrites = {
    {"adc_control", "adc_en", 1, 0},          {"adc_control", "adc_clk_en", 1, 0},
    {"adc_misc_ctrl", "adc_buf_cal_en", 1, 0}, {"temp_ctrl", "temp_buf_en", 1, 100},
    {"temp_ctrl", "temp_buf_cal_en", 1, 0},   {"adc_control", "adc_clk_en", 0, 100},
};

// Takes the first list by value, so the shared list given as a it is left unchanged and the result
// is a new list.
std::vector<FieldWrite> join(std::vector<FieldWrite> a, const std::vector<FieldWrite>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(Imx6x6SensorTest, InitRunsTheScriptsThenTheSettingsWithTheirWaits)
{
    Imx6x6Sensor sensor;
    Recorder rec;
    rec.attach(sensor);
    test::CapturedStdout out;
    ASSERT_EQ(sensor.init(makeDevice()), 0);
    EXPECT_TRUE(logged(out.lines(), "info", "Imx6x6Sensor init success!"));
    EXPECT_TRUE(sensor.isInited());

    const auto scripts = rec.of(Call::Script);
    ASSERT_EQ(scripts.size(), 3u);
    EXPECT_EQ(scripts[0].script, imx636StopSequence);
    EXPECT_EQ(scripts[1].script, imx636InitSequenceA);
    EXPECT_EQ(scripts[2].script, imx636InitSequenceB);
    EXPECT_EQ(rec.calls[2].kind, Call::Script); // the scripts come before every field write

    expectFieldWrites(rec.of(Call::Field),
                      join(temperatureWrites, {{"iph_mirr_ctrl", "iph_mirr_en", 1, 0},
                                               {"iph_mirr_ctrl", "iph_mirr_amp_en", 1, 20},
                                               {"lifo_ctrl", "lifo_en", 1, 20 + 1000},
                                               {"lifo_ctrl", "lifo_out_en", 1, 1000},
                                               {"lifo_ctrl", "lifo_cnt_en", 1, 1000},
                                               {"ro/time_base_ctrl", "time_base_mode", 0, 0},
                                               {"ro/time_base_ctrl", "external_mode", 1, 0},
                                               {"ro/time_base_ctrl", "external_mode_enable", 0, 0},
                                               {"ro/time_base_ctrl", "Reserved_10_4", 100, 0}}));
    // The Imx6x6 sensor writes no whole registers during init.
    EXPECT_TRUE(rec.of(Call::Whole).empty());

    const auto& params = sensor.getEventStream()->getDataTransfer().getParameters();
    EXPECT_EQ(params, (DataTransferParameters{2, 131072, 20, 0x52}));
    EXPECT_FALSE(sensor.getEventStream()->isStarted());
}

TEST(Imx6x6SensorTest, StartAndStopRunTheirScriptsAroundTheStream)
{
    Imx6x6Sensor sensor;
    Recorder rec;
    rec.attach(sensor);
    ASSERT_EQ(sensor.init(makeDevice()), 0);
    // Clears init's calls so each round sees only what start and stop produce.
    rec.calls.clear();

    // Two rounds show that a stopped sensor starts and stops again with the same scripts.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(sensor.start(), 0);
        ASSERT_EQ(rec.calls.size(), 1u);
        EXPECT_EQ(rec.calls[0].script, imx636StartSequence);
        EXPECT_TRUE(rec.calls[0].streamStarted); // the stream starts before the script
        ASSERT_EQ(sensor.stop(), 0);
        ASSERT_EQ(rec.calls.size(), 2u);
        EXPECT_EQ(rec.calls[1].script, imx636StopSequence);
        EXPECT_TRUE(rec.calls[1].streamStarted); // the stream stops after the script
        EXPECT_FALSE(sensor.getEventStream()->isStarted());
        rec.calls.clear();
    }
}

TEST(Genx320SensorTest, InitRunsTwoScriptsAndTheGenX320Settings)
{
    Genx320Sensor sensor;
    EXPECT_EQ(sensor.getWidth(), 320u);
    EXPECT_EQ(sensor.getHeight(), 320u);
    Recorder rec;
    rec.attach(sensor);
    test::CapturedStdout out;
    ASSERT_EQ(sensor.init(makeDevice(genx320RegisterMap, genx320RegisterMapSize)), 0);
    EXPECT_TRUE(logged(out.lines(), "info", "Genx320Sensor init success!"));

    const auto scripts = rec.of(Call::Script);
    // The GenX320 sensor runs only its stop and init scripts: two scripts, not the three of the
    // Imx6x6 sensor.
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_EQ(scripts[0].script, genx320StopSequence);
    EXPECT_EQ(scripts[1].script, genx320InitSequence);
    // Differs from the Imx6x6 list: no iph_mirr_amp_en, a single LIFO field, and us_counter_max
    // with th_every_64us_en in place of Reserved_10_4.
    expectFieldWrites(rec.of(Call::Field),
                      join(temperatureWrites, {{"iph_mirr_ctrl", "iph_mirr_en", 1, 0},
                                               {"lifo_ctrl", "lifo_en", 1, 20 + 1000},
                                               {"ro/time_base_ctrl", "time_base_mode", 0, 0},
                                               {"ro/time_base_ctrl", "external_mode", 1, 0},
                                               {"ro/time_base_ctrl", "external_mode_enable", 0, 0},
                                               {"ro/time_base_ctrl", "us_counter_max", 100, 0},
                                               {"ro/time_base_ctrl", "th_every_64us_en", 1, 0}}));
    EXPECT_EQ(sensor.getEventStream()->getDataTransfer().getParameters(), (DataTransferParameters{2, 131072, 20, 0x52}));

    rec.calls.clear();
    ASSERT_EQ(sensor.start(), 0);
    EXPECT_TRUE(sensor.getEventStream()->isStarted());
    ASSERT_EQ(sensor.stop(), 0);
    EXPECT_FALSE(sensor.getEventStream()->isStarted());
    EXPECT_TRUE(rec.calls.empty()); // no script at start or stop
}

// Both event sensors behave alike without callbacks; the table names the texts each logs.
struct MissingCase {
    // Used both as the test-name suffix and inside each expected log text.
    const char* name;
    std::function<std::unique_ptr<Sensor>()> make;
};

class EventSensorWithoutCallbacks : public testing::TestWithParam<MissingCase> {};

TEST_P(EventSensorWithoutCallbacks, StartBeforeInitLeavesTheStreamAlone)
{
    auto sensor = GetParam().make();
    Recorder rec;
    rec.attach(*sensor);
    test::CapturedStdout out;
    // Start before init fails with -1, leaves the stream unmade and makes no callback.
    EXPECT_EQ(sensor->start(), -1);
    EXPECT_TRUE(logged(out.lines(), "error", std::string("Please initialize the ") + GetParam().name + " first!"));
    EXPECT_EQ(sensor->getEventStream(), nullptr);
    EXPECT_TRUE(rec.calls.empty());
}

TEST_P(EventSensorWithoutCallbacks, NoSequenceCallback)
{
    auto sensor = GetParam().make();
    Recorder rec;
    // Only the sequence callback is left unset; the field and whole-register callbacks stay
    // attached.
    rec.attach(*sensor, false, true, true);
    const std::string message = std::string(GetParam().name) + " init failed! No sequence callback provided!";
    {
        test::CapturedStdout out;
        EXPECT_EQ(sensor->init(makeDevice()), -1);
        EXPECT_TRUE(logged(out.lines(), "error", message));
    }
    EXPECT_FALSE(sensor->isInited());
    EXPECT_NE(sensor->getEventStream(), nullptr); // the stream is made before the check
    EXPECT_TRUE(rec.calls.empty());
    {
        test::CapturedStdout out;
        // Stop fails with the same text as init while the sequence callback is missing.
        EXPECT_EQ(sensor->stop(), -1);
        EXPECT_TRUE(logged(out.lines(), "error", message));
    }
}

TEST_P(EventSensorWithoutCallbacks, NoFieldCallbackStillInits)
{
    auto sensor = GetParam().make();
    Recorder rec;
    // With only the sequence callback, init logs the missing write callback as an error yet still
    // returns 0 and writes no fields.
    rec.attach(*sensor, true, false, false);
    test::CapturedStdout out;
    EXPECT_EQ(sensor->init(makeDevice()), 0);
    const auto lines = out.lines();
    EXPECT_TRUE(logged(lines, "error", std::string(GetParam().name) + " init failed! No write register callback provided!"));
    EXPECT_TRUE(logged(lines, "info", std::string(GetParam().name) + " init success!"));
    EXPECT_TRUE(sensor->isInited());
    EXPECT_TRUE(rec.of(Call::Field).empty());
}

TEST_P(EventSensorWithoutCallbacks, InitedSensorThatLostItsSequenceCallback)
{
    auto sensor = GetParam().make();
    Recorder rec;
    rec.attach(*sensor);
    ASSERT_EQ(sensor->init(makeDevice()), 0);
    // Clearing the callback after a successful init leaves the sensor inited, so start reaches the
    // callback check.
    sensor->setApplyRegisterOperationSequenceCallback(nullptr);
    test::CapturedStdout out;
    EXPECT_EQ(sensor->start(), -1);
    EXPECT_TRUE(logged(out.lines(), "error", std::string(GetParam().name) + " init failed! No sequence callback provided!"));
    EXPECT_TRUE(sensor->getEventStream()->isStarted()); // started before the check, as the sensors always did
}

TEST_P(EventSensorWithoutCallbacks, SecondInitReplacesTheStream)
{
    auto sensor = GetParam().make();
    Recorder rec;
    rec.attach(*sensor);
    ASSERT_EQ(sensor->init(makeDevice()), 0);
    // Counted before start, so start's own calls are not part of the total.
    const std::size_t initCalls = rec.calls.size();
    const EventStream* first = sensor->getEventStream();
    ASSERT_EQ(sensor->start(), 0);
    // Clearing after start leaves only the second init's calls to compare with the first init's.
    rec.calls.clear();
    ASSERT_EQ(sensor->init(makeDevice()), 0);
    EXPECT_NE(sensor->getEventStream(), first);
    EXPECT_FALSE(sensor->getEventStream()->isStarted());
    EXPECT_EQ(rec.calls.size(), initCalls); // the whole initialisation again
}

INSTANTIATE_TEST_SUITE_P(Both, EventSensorWithoutCallbacks,
                         testing::Values(MissingCase{"Imx6x6Sensor", [] { return std::make_unique<Imx6x6Sensor>(); }},
                                         MissingCase{"Genx320Sensor", [] { return std::make_unique<Genx320Sensor>(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

// The Imx415 sensor runs no scripts; init, start and stop each write the aps_ctrl register whole.
TEST(Imx415SensorTest, WritesApsCtrlAroundTheStream)
{
    Imx415Sensor sensor;
    EXPECT_EQ(sensor.getWidth(), 3840u);
    EXPECT_EQ(sensor.getHeight(), 2160u);
    Recorder rec;
    rec.attach(sensor);
    {
        test::CapturedStdout out;
        EXPECT_EQ(sensor.start(), -1);
        EXPECT_TRUE(logged(out.lines(), "error", "Please initialize the Imx415Sensor first!"));
    }
    // Unlike start, stop before init returns 0 and makes no callback.
    EXPECT_EQ(sensor.stop(), 0);
    EXPECT_TRUE(rec.calls.empty());

    {
        test::CapturedStdout out;
        ASSERT_EQ(sensor.init(makeDevice()), 0);
        EXPECT_TRUE(logged(out.lines(), "info", "Imx415Sensor init success!"));
    }
    EXPECT_EQ(sensor.getEventStream()->getDataTransfer().getParameters(), (DataTransferParameters{2, 12441600, 1, 0x53}));
    ASSERT_EQ(sensor.start(), 0);
    ASSERT_EQ(sensor.stop(), 0);

    // One write each from init, start and stop: values 0, 1, 0, with the stream started only at
    // start's write, so start writes after starting the stream and stop writes after stopping it.
    ASSERT_EQ(rec.calls.size(), 3u);
    const u32 values[] = {0, 1, 0};
    const bool started[] = {false, true, false};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rec.calls[i].kind, Call::Whole);
        EXPECT_EQ(rec.calls[i].reg, "aps_ctrl");
        EXPECT_EQ(rec.calls[i].value, values[i]);
        EXPECT_EQ(rec.calls[i].streamStarted, started[i]) << i;
    }
}

TEST(Imx415SensorTest, WithoutWriteCallbackIsAProgrammingError)
{
    Imx415Sensor sensor;
    // Calling an empty std::function throws std::bad_function_call, so init calls the
    // whole-register callback unchecked.
    EXPECT_THROW(sensor.init(makeDevice()), std::bad_function_call);
}

TEST(SensorStream, NextBufferWaitsBoundedAndYieldsNothingWithoutData)
{
    Genx320Sensor sensor;
    // With no stream yet, the call gives an empty optional and does not wait.
    EXPECT_FALSE(sensor.getNextBuffer().has_value()); // no stream yet
    Recorder rec;
    rec.attach(sensor);
    ASSERT_EQ(sensor.init(makeDevice(genx320RegisterMap, genx320RegisterMapSize)), 0);
    ASSERT_EQ(sensor.start(), 0);
    const auto before = Clock::now();
    EXPECT_FALSE(sensor.getNextBuffer().has_value());
    // With the stream started but no data, the wait must end with nothing within 2 seconds.
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(2));
}

// The sensors against a register controller over a simulated device: the device ends up holding
// what the scripts and settings wrote.
TEST(SensorOnDevice, Imx636InitAndStartLeaveTheirValuesInTheRegisterFile)
{
    // The controller and the sensor share this device, so peek reads straight from the file what
    // both wrote through it.
    auto file = std::make_shared<SimulatedRegisterFile>(imx636RegisterMap, imx636RegisterMapSize);
    file->setDelayScale(0);
    auto device = std::make_shared<SimulatedRegisterInterface>(file);
    auto regs = std::make_shared<RegisterController>(device, imx636RegisterMap, imx636RegisterMapSize,
                                                     imx636RegisterPrefix);
    Imx6x6Sensor sensor;
    // Only the sequence and field callbacks are wired; the Imx6x6 init makes no whole-register
    // writes.
    sensor.setApplyRegisterOperationSequenceCallback(
        [regs](const std::vector<RegisterOperation>& ops) { regs->applyRegisterOperationSequence(ops); });
    sensor.setWriteRegisterFieldCallback(
        [regs](const std::string& reg, const std::string& field, uint32_t v) { regs->writeRegisterField(reg, field, v); });

    ASSERT_EQ(sensor.init(device), 0);
    ASSERT_EQ(sensor.start(), 0);
    EXPECT_EQ(file->peek(0x9008), 0x645u);      // time base on: the start script's masked write
    EXPECT_EQ(file->peek(0x9028), 0u);          // readout running
    EXPECT_EQ(file->peek(0x0004), 0xF0005442u); // region of interest on
    EXPECT_EQ(file->peek(0x002C), 0x0022C724u);
    EXPECT_EQ(file->peek(0x400004), 0u);
    EXPECT_EQ(file->peek(0x9000), 0x200u);
    EXPECT_EQ(file->peek(0x000C), 0x7u); // the LIFO fields
    // Reads back through the controller by name, using the same table and prefix the writes went
    // through.
    EXPECT_EQ(regs->readRegisterField("iph_mirr_ctrl", "iph_mirr_amp_en"), 1u);
    EXPECT_EQ(regs->readRegisterField("adc_control", "adc_clk_en"), 0u);
    EXPECT_EQ(regs->readRegisterField("temp_ctrl", "temp_buf_cal_en"), 1u);

    ASSERT_EQ(sensor.stop(), 0);
    // Stop's script changes these two addresses from the values start left there: 0x645 becomes
    // 0x644 and 0 becomes 2.
    EXPECT_EQ(file->peek(0x9008), 0x644u);
    EXPECT_EQ(file->peek(0x9028), 2u);
}

TEST(SensorOnDevice, DeviceFailurePropagatesFromInit)
{
    auto file = std::make_shared<SimulatedRegisterFile>(genx320RegisterMap, genx320RegisterMapSize);
    file->setDelayScale(0);
    // Every write to the file fails, so the first operation the controller sends during init
    // fails.
    file->injectFailure(SimulatedRegisterFile::FailWrites);
    auto device = std::make_shared<SimulatedRegisterInterface>(file);
    RegisterController regs(device, genx320RegisterMap, genx320RegisterMapSize, genx320RegisterPrefix);
    Genx320Sensor sensor;
    sensor.setApplyRegisterOperationSequenceCallback(
        [&regs](const std::vector<RegisterOperation>& ops) { regs.applyRegisterOperationSequence(ops); });
    // The controller's error is not caught by the sensor: it leaves init as std::runtime_error,
    // and the sensor is not marked inited.
    EXPECT_THROW(sensor.init(device), std::runtime_error);
    EXPECT_FALSE(sensor.isInited());
}

} // namespace
} // namespace tavrion
