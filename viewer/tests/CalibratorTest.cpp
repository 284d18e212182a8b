/*
 * Tests Calibrator, which warps a 3840x2160 frame onto the 1280x720 event grid through its
 * event-to-frame affine matrix plus adjustable offsets. The tests cover its default matrices,
 * where truncation puts pixels and where the warp leaves black, and the split of the rows over two
 * threads. They also cover the matrix inverse, refused parameter sets, saving, which folds the
 * offsets into the matrices, the mapping of events, and loads and saves that run during warps.
 * coordinateFrame writes each source coordinate into its own pixel, so sourceOf can read back
 * which pixel the warp copied. mismatchesWithTheFormula recomputes that source for every output
 * pixel.
 */
#include "Calibrator.h"
#include "QtMessageLog.h"

#include <tavrion/JsonUtils.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>

using tavrion::ApsFrame;
using tavrion::Calibrator;
using tavrion::CalibratorMatrix;
using tavrion::CalibratorParameters;

namespace {

// The frame grid the default calibration expects.
constexpr int kW = 3840;
constexpr int kH = 2160;

// Each pixel holds 1 + (x | y << 12) in its three bytes, so every output names its source.
ApsFrame coordinateFrame()
{
    // The times 11 and 22 let the tests check that a warp carries them over.
    ApsFrame frame(kW, kH, 11, 22);
    tavrion::u8* p = frame.data();
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            // The +1 keeps 0 free to mean black. For example, x 5 and y 2 give 1 + (5 | 8192) =
            // 8198. Both coordinates are below 4096, so v fits in three bytes.
            const std::uint32_t v = 1u + (std::uint32_t(x) | (std::uint32_t(y) << 12));
            // Three bytes per pixel, rows packed with no padding.
            tavrion::u8* px = p + (std::size_t(y) * kW + std::size_t(x)) * 3;
            px[0] = tavrion::u8(v);
            px[1] = tavrion::u8(v >> 8);
            px[2] = tavrion::u8(v >> 16);
        }
    }
    return frame;
}

// The source (x, y) an output pixel holds, or (-1, -1) for black.
std::pair<int, int> sourceOf(const ApsFrame& out, int x, int y)
{
    const tavrion::u8* px = out.data() + (std::size_t(y) * std::size_t(out.width()) + std::size_t(x)) * 3;
    const std::uint32_t v = std::uint32_t(px[0]) | (std::uint32_t(px[1]) << 8) | (std::uint32_t(px[2]) << 16);
    if (v == 0) {
        return {-1, -1};
    }
    // Decoding reverses the encoding: 8198 - 1 = 8197, 8197 & 0xFFF = 5, and 8197 >> 12 = 2.
    return {int((v - 1) & 0xFFF), int((v - 1) >> 12)};
}

// Output pixels that do not hold the source the warp's formula names for them, evaluated alone in
// its order (volatile: no contraction), truncated toward zero.
int mismatchesWithTheFormula(const ApsFrame& out, const Calibrator::Matrix& m, double dx = 0.0, double dy = 0.0)
{
    using P = std::pair<int, int>;
    int mismatches = 0;
    // Always the fixed 1280x720 output grid, whatever frame was warped.
    for (int y = 0; y < 720; ++y) {
        for (int x = 0; x < 1280; ++x) {
            // The offset goes in as its own last step after the translation, so a fractional
            // offset rounds exactly as it does in the warp.
            volatile double fx = ((double(y) * m[1] + double(x) * m[0]) + m[2]) + dx;
            volatile double fy = ((double(y) * m[4] + double(x) * m[3]) + m[5]) + dy;
            // int() truncates toward zero, so -0.54 becomes 0 and counts as inside column 0, while
            // -3.89 becomes -3 and is outside.
            const int sx = int(fx);
            const int sy = int(fy);
            // A source outside the frame must come out black, which sourceOf reads as (-1, -1).
            const P want = (sx >= 0 && sx < kW && sy >= 0 && sy < kH) ? P(sx, sy) : P(-1, -1);
            mismatches += sourceOf(out, x, y) != want;
        }
    }
    return mismatches;
}

// A set that loads: entry "1" holds event-to-frame, entry "0" holds frame-to-event, each 2x3 of
// type 6, with the given frame grid.
CalibratorParameters validSet(Calibrator::Matrix e2f, Calibrator::Matrix f2e, int apsCols = kW, int apsRows = kH)
{
    CalibratorParameters p;
    p.camera_serial = "SIMKELVRA-0001";
    p.dvsCols = 1280;
    p.dvsRows = 720;
    p.apsCols = tavrion::u16(apsCols);
    p.apsRows = tavrion::u16(apsRows);
    p.affine_matrix["1"] = CalibratorMatrix{2, 3, 6, {e2f.begin(), e2f.end()}};
    p.affine_matrix["0"] = CalibratorMatrix{2, 3, 6, {f2e.begin(), f2e.end()}};
    return p;
}

class CalibratorWarp : public ::testing::Test {
protected:
    // The 3840x2160 coordinate frame is built once for the suite and only read by its tests.
    static void SetUpTestSuite() { source_ = new ApsFrame(coordinateFrame()); }
    static void TearDownTestSuite()
    {
        delete source_;
        source_ = nullptr;
    }
    static ApsFrame* source_;
};
ApsFrame* CalibratorWarp::source_ = nullptr;

} // namespace

TEST(Calibrator, DefaultsAreTheStoredConstants)
{
    Calibrator c;
    // These constants map the event centre onto the frame centre: 640 × 3.3517… − 225.103… = 1920,
    // and 360 × 3.3517… − 126.620… = 1080.
    const Calibrator::Matrix e2f{3.351724137931035, 0, -225.10344827586232, 0, 3.351724137931035, -126.62068965517255};
    EXPECT_EQ(c.eventToFrame(), e2f);
    const double s = 0.29835390946502055;
    const Calibrator::Matrix f2e = c.frameToEvent();
    // These are the inverse of e2f: 1/3.3517… ≈ 0.29835, and 225.103 × 0.29835 ≈ 67.16.
    EXPECT_EQ(f2e[0], s);
    EXPECT_EQ(f2e[4], s);
    EXPECT_DOUBLE_EQ(f2e[2], 67.16049382716051);
    EXPECT_DOUBLE_EQ(f2e[5], 37.77777777777783);
    const CalibratorParameters p = c.parameters();
    EXPECT_EQ(p.dvsCols, 1280);
    EXPECT_EQ(p.dvsRows, 720);
    EXPECT_EQ(p.apsCols, 3840);
    EXPECT_EQ(p.apsRows, 2160);
    // The defaults are no entries of the parameters until a save adds them.
    EXPECT_TRUE(p.affine_matrix.empty());
}

TEST_F(CalibratorWarp, DefaultCalibrationMatchesThePixelTableAndAScalarReference)
{
    Calibrator c;
    ApsFrame out = c.mapApsToDvs(*source_);
    ASSERT_EQ(out.width(), 1280);
    ASSERT_EQ(out.height(), 720);
    EXPECT_EQ(out.beginTimestamp, 11u);
    EXPECT_EQ(out.endTimestamp, 22u);

    using P = std::pair<int, int>;
    EXPECT_EQ(sourceOf(out, 640, 360), P(1920, 1080));
    // 66 × 3.3517 − 225.10 ≈ −3.89 truncates to −3, outside. Column 67 gives about −0.54, which
    // truncates to 0.
    EXPECT_EQ(sourceOf(out, 66, 360), P(-1, -1));
    EXPECT_EQ(sourceOf(out, 67, 360).first, 0);
    EXPECT_EQ(sourceOf(out, 350, 360).first, 948);
    // 1212 gives about 3837.19, so 3837. 1213 gives about 3840.54, so 3840, which is past the last
    // column.
    EXPECT_EQ(sourceOf(out, 1212, 360).first, 3837);
    EXPECT_EQ(sourceOf(out, 1213, 360), P(-1, -1));
    // Row 37 gives about −2.6, outside. Row 38 gives about 0.75, so 0. Rows 682 and 683 give about
    // 2159.3 and 2162.6.
    EXPECT_EQ(sourceOf(out, 640, 37), P(-1, -1));
    EXPECT_EQ(sourceOf(out, 640, 38).second, 0);
    EXPECT_EQ(sourceOf(out, 640, 682).second, 2159);
    EXPECT_EQ(sourceOf(out, 640, 683), P(-1, -1));
    EXPECT_EQ(sourceOf(out, 0, 0), P(-1, -1));

    EXPECT_EQ(mismatchesWithTheFormula(out, c.eventToFrame()), 0);
}

// The warp runs its rows on two threads: every pixel of both halves, the rows where they meet
// included, is still the formula evaluated alone in the same order.
TEST_F(CalibratorWarp, BothHalvesOfTheRowsMatchTheScalarFormula)
{
    // A 1.5 degree rotation at scale 3, translated so that output (640, 360) still lands on (1920,
    // 1080).
    const double t = 1.5 * M_PI / 180.0;
    const double a = 3 * std::cos(t), b = -3 * std::sin(t), d = 3 * std::sin(t), e = 3 * std::cos(t);
    struct Case {
        const char* name;
        Calibrator::Matrix eventToFrame;
        double dx;
        double dy;
    };
    const Case cases[] = {
        {"default with offsets", Calibrator().eventToFrame(), 0.37, -0.61},
        {"rotated", {a, b, 1920 - (a * 640 + b * 360), d, e, 1080 - (d * 640 + e * 360)}, 0.0, 0.0},
        {"shifted half out of the frame", {3, 0, 1900.5, 0, 3, 1070.25}, -2.5, 3.75},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Calibrator c;
        // Only the event-to-frame entry is compared with the warp here.
        CalibratorParameters p = validSet(k.eventToFrame, {1, 0, 0, 0, 1, 0});
        ASSERT_TRUE(c.loadCalibrationParam(p));
        // Offsets are set after the load, because a load resets them.
        c.adjustAffineTranslation(k.dx, k.dy);
        const ApsFrame out = c.mapApsToDvs(*source_);
        EXPECT_EQ(mismatchesWithTheFormula(out, k.eventToFrame, k.dx, k.dy), 0);
    }
}

TEST_F(CalibratorWarp, OffsetsMoveTheWarpAndALoadResetsThem)
{
    Calibrator c;
    c.adjustAffineTranslation(10, 0);
    ApsFrame out = c.mapApsToDvs(*source_);
    // An offset of 10 moves the centre's source from 1920 to 1930.
    EXPECT_EQ(sourceOf(out, 640, 360), std::make_pair(1930, 1080));

    // Scale 3 with no translation: (0, 0) reads (0, 0), and (1279, 719) reads (3837, 2157).
    CalibratorParameters p = validSet({3, 0, 0, 0, 3, 0}, {1.0 / 3, 0, 0, 0, 1.0 / 3, 0});
    ASSERT_TRUE(c.loadCalibrationParam(p));
    EXPECT_EQ(c.offsets(), std::make_pair(0.0, 0.0));
    out = c.mapApsToDvs(*source_);
    EXPECT_EQ(sourceOf(out, 0, 0), std::make_pair(0, 0));
    EXPECT_EQ(sourceOf(out, 1279, 719), std::make_pair(3837, 2157));
}

TEST_F(CalibratorWarp, RotatedCalibrationSamplesTheRotatedPoints)
{
    // A rotation of 2 degrees about the frame centre at scale 3.
    const double t = 2.0 * M_PI / 180.0;
    const double a = 3 * std::cos(t), b = -3 * std::sin(t), d = 3 * std::sin(t), e = 3 * std::cos(t);
    const double cx = 1920 - (a * 640 + b * 360), cy = 1080 - (d * 640 + e * 360);
    Calibrator c;
    CalibratorParameters p = validSet({a, b, cx, d, e, cy}, {1, 0, 0, 0, 1, 0});
    ASSERT_TRUE(c.loadCalibrationParam(p));
    ApsFrame out = c.mapApsToDvs(*source_);
    // Checked by hand: the centre stays, a corner turns about it.
    EXPECT_EQ(sourceOf(out, 640, 360), std::make_pair(1920, 1080));
    // Evaluated in the warp's order, so the truncation agrees with it.
    const double fx = ((100.0 * b + 1000.0 * a) + cx) + 0.0;
    const double fy = ((100.0 * e + 1000.0 * d) + cy) + 0.0;
    EXPECT_EQ(sourceOf(out, 1000, 100), std::make_pair(int(fx), int(fy)));
    // (0, 0) maps to about (38.9, −66.3); the negative row is outside the frame.
    EXPECT_EQ(sourceOf(out, 0, 0), std::make_pair(-1, -1)); // turned out of the frame
}

TEST(Calibrator, FramesOfAnotherSizeGiveBlackWithTheirTimes)
{
    QtMessageLog::clear();
    Calibrator c;
    // 640x480 does not match the loaded 3840x2160 grid.
    ApsFrame small(640, 480, 5, 6);
    // Filled with 0xFF, so an all-black result shows that nothing was copied.
    std::memset(small.data(), 0xFF, small.getDataSize());
    for (int i = 0; i < 2; ++i) {
        ApsFrame out = c.mapApsToDvs(small);
        ASSERT_EQ(out.width(), 1280);
        EXPECT_EQ(out.endTimestamp, 6u);
        bool black = true;
        for (tavrion::u64 k = 0; k < out.getDataSize(); ++k) {
            black = black && out.data()[k] == 0;
        }
        EXPECT_TRUE(black);
    }
    // One report across both calls, not one per frame.
    EXPECT_EQ(QtMessageLog::count("does not match the calibration's frame grid"), 1);
}

TEST(Calibrator, InverseAndSingularMatrices)
{
    const double m[6] = {2, 0, 10, 0, 4, 20};
    double out[6] = {};
    Calibrator::computeInverseAffine(m, out);
    // x' = (x − 10) / 2 and y' = (y − 20) / 4 give 0.5, −5, 0.25 and −5.
    const double want[6] = {0.5, 0, -5, 0, 0.25, -5};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(out[i], want[i], 1e-15) << i;
    }
    // |det| below 1e-12 leaves the output; just above it does not.
    struct Case { double scale; bool left; };
    // The determinant is scale²: 0.81e-12 is below 1e-12 and 1.21e-12 is above it.
    for (const Case k : {Case{0.0, true}, Case{0.9e-6, true}, Case{1.1e-6, false}}) {
        const double s[6] = {k.scale, 0, 1, 0, k.scale, 1};
        double o[6] = {7, 7, 7, 7, 7, 7};
        Calibrator::computeInverseAffine(s, o);
        EXPECT_EQ(o[0] == 7, k.left) << k.scale;
    }
    // The determinant is 1·4 − 2·2 = 0.
    const double singular[6] = {1, 2, 0, 2, 4, 0};
    double kept[6] = {1, 2, 3, 4, 5, 6};
    Calibrator::computeInverseAffine(singular, kept);
    EXPECT_EQ(kept[2], 3);
}

TEST(Calibrator, SaveFoldsTheOffsetsInOnceAndReportsTheWrite)
{
    QTemporaryDir dir;
    Calibrator c;
    // The saved event-to-frame translation is −225 + 2 = −223 and −126 − 1.5 = −127.5. The saved
    // frame-to-event entry is its inverse, not the 75 and 42 that were loaded.
    CalibratorParameters p = validSet({3, 0, -225.0, 0, 3, -126.0}, {1.0 / 3, 0, 75, 0, 1.0 / 3, 42});
    ASSERT_TRUE(c.loadCalibrationParam(p));
    c.adjustAffineTranslation(2.0, -1.5);
    std::string path = dir.filePath("cal.json").toStdString();
    ASSERT_TRUE(c.saveCalibrationParam(path));
    EXPECT_EQ(c.offsets(), std::make_pair(0.0, 0.0));

    CalibratorParameters read;
    ASSERT_TRUE(tavrion::jsonFileToParam(path, read));
    const auto& e2f = read.affine_matrix.at("1").data;
    EXPECT_DOUBLE_EQ(e2f[2], -223.0);
    EXPECT_DOUBLE_EQ(e2f[5], -127.5);
    const auto& f2e = read.affine_matrix.at("0").data;
    EXPECT_NEAR(f2e[0], 1.0 / 3, 1e-15);
    EXPECT_NEAR(f2e[2], 223.0 / 3, 1e-12);
    EXPECT_NEAR(f2e[5], 127.5 / 3, 1e-12);

    // A failed write is reported; the fold happened anyway.
    c.adjustAffineTranslation(1.0, 0);
    // cal.json is already a file, so no file can be created inside it and the write fails.
    std::string bad = dir.filePath("cal.json/inside.json").toStdString();
    EXPECT_FALSE(c.saveCalibrationParam(bad));
    EXPECT_EQ(c.offsets(), std::make_pair(0.0, 0.0));
    // −223 + 1 = −222: the offset was folded in although the write failed.
    EXPECT_DOUBLE_EQ(c.eventToFrame()[2], -222.0);
}

TEST(Calibrator, SaveOfTheDefaultsAddsEntriesWithTheirShape)
{
    QTemporaryDir dir;
    Calibrator c;
    std::string path = dir.filePath("d.json").toStdString();
    ASSERT_TRUE(c.saveCalibrationParam(path));
    const CalibratorParameters p = c.parameters();
    ASSERT_EQ(p.affine_matrix.count("1"), 1u);
    const CalibratorMatrix& m = p.affine_matrix.at("1");
    EXPECT_EQ(m.rows, 2);
    EXPECT_EQ(m.cols, 3);
    EXPECT_EQ(m.type, 6);
    EXPECT_EQ(m.data.size(), 6u);
}

TEST(Calibrator, RefusedSetsLeaveEverythingAsItWas)
{
    const Calibrator::Matrix id{1, 0, 0, 0, 1, 0};
    struct Case {
        const char* name;
        std::function<void(CalibratorParameters&)> spoil;
    };
    const std::vector<Case> cases = {
        {"no entry 1", [](CalibratorParameters& p) { p.affine_matrix.erase("1"); }},
        {"four values in 0", [](CalibratorParameters& p) { p.affine_matrix["0"].data.resize(4); }},
        {"not finite", [](CalibratorParameters& p) { p.affine_matrix["1"].data[2] = HUGE_VAL; }},
        {"640 x 480 event grid", [](CalibratorParameters& p) { p.dvsCols = 640; p.dvsRows = 480; }},
        {"empty frame grid", [](CalibratorParameters& p) { p.apsCols = 0; }},
    };
    for (const Case& k : cases) {
        Calibrator c;
        // Offsets are set first, so the test can see that a refused load does not reset them.
        c.adjustAffineTranslation(4, 5);
        CalibratorParameters p = validSet(id, id);
        k.spoil(p);
        // The copy shows that a refused load leaves its argument unchanged.
        const CalibratorParameters before = p;
        EXPECT_FALSE(c.loadCalibrationParam(p)) << k.name;
        EXPECT_EQ(p, before) << k.name;
        // The default scale must survive the refusal.
        EXPECT_EQ(c.eventToFrame()[0], 3.351724137931035) << k.name;
        EXPECT_EQ(c.offsets(), std::make_pair(4.0, 5.0)) << k.name;
    }
}

TEST(Calibrator, EventsMapToFramePixelsInSixteenBits)
{
    Calibrator c;
    tavrion::Event2D events[2] = {{0, 0, 1, 0}, {640, 360, 0, 0}};
    c.mapDvsToAps(events, events + 2);
    // x −225.10 truncates to −225 and wraps to 65536 − 225 = 65311. y −126.62 gives 65536 − 126 =
    // 65410.
    EXPECT_EQ(events[0].x, 65311);
    EXPECT_EQ(events[0].y, 65410);
    EXPECT_EQ(events[1].x, 1920);
    EXPECT_EQ(events[1].y, 1080);
}

TEST(CalibratorStress, LoadsSavesAndOffsetsWhileWarping)
{
    QTemporaryDir dir;
    Calibrator c;
    std::atomic<bool> stop{false};
    // The writer loads, shifts and saves 40 times while this thread warps. Its sets use a 128x72
    // grid, which matches the frame being warped.
    std::thread writer([&] {
        std::string path = dir.filePath("s.json").toStdString();
        for (int i = 0; i < 40; ++i) {
            CalibratorParameters p = validSet({0.1, 0, double(i % 3), 0, 0.1, 0}, {10, 0, 0, 0, 10, 0}, 128, 72);
            c.loadCalibrationParam(p);
            c.adjustAffineTranslation(i % 5, -(i % 4));
            c.saveCalibrationParam(path);
        }
        stop.store(true);
    });
    ApsFrame frame(128, 72);
    int warps = 0;
    // At least three warps, even if the writer finishes first.
    while (!stop.load() || warps < 3) {
        ApsFrame out = c.mapApsToDvs(frame);
        // Every warp gives the event grid's width, whichever set or offsets are in place.
        EXPECT_EQ(out.width(), 1280);
        ++warps;
    }
    writer.join();
}
