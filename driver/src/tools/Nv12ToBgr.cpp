/*
 * Converts NV12 pictures to packed BGR24 using BT.601 limited-range integer arithmetic, split
 * across threads by horizontal bands. Each band is a run of row pairs that share one U/V row. Rows
 * go through an SSSE3 kernel when the CPU has it, and through a portable loop for the tail and on
 * other machines, both giving the same bytes. convert runs band 0 on the calling thread, wakes
 * helpers for the other bands through a generation counter, then waits until pending_ reaches
 * zero. Helpers start on the first large picture and stop in the destructor.
 */
#include "Nv12ToBgr.h"

#include <algorithm>
#include <array>
#include <cstddef>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TAVRION_X86_ROWS 1
#endif

#if defined(__linux__)
#include <sched.h>
#endif

namespace tavrion {

namespace {

// BT.601 limited range in 16-bit fixed point with 6 fraction bits, the same in both row kernels:
// luma (Y - 16) * 1.164 as (Y - 16) * 128 * kLuma >> 15 (rounded), chroma factors * 64.
constexpr int kLuma = 19072; // 1.164 * 64 * 2^15 / 128
constexpr int kUb = 129;     // 2.018 * 64
constexpr int kUg = 25;      // 0.391 * 64
constexpr int kVg = 52;      // 0.813 * 64
constexpr int kVr = 102;     // 1.596 * 64
constexpr int kRound = 32;

inline int lumaTerm(int y)
{
    // Adds 2^14 before the shift to round. For example, y = 16 gives 0, and y = 235 gives 16316,
    // which with kRound added shifts down to 255.
    return ((y - 16) * 128 * kLuma + (1 << 14)) >> 15;
}

inline u8 clampShift(int value)
{
    // Drops the 6 fraction bits, then clamps the result to a byte.
    return static_cast<u8>(std::clamp(value >> 6, 0, 255));
}

// Two rows that share one row of U/V pairs, pixels [from, width).
void convertRowsPortable(const u8* y0, const u8* y1, const u8* uv, u8* out0, u8* out1, int from, int width)
{
    // x steps by 2, so uv[x] and uv[x + 1] are the U and V shared by pixels x and x + 1; both from
    // and width must therefore be even.
    for (int x = from; x < width; x += 2) {
        const int u = uv[x] - 128;
        const int v = uv[x + 1] - 128;
        // Each chroma term carries the rounding half (32 of 64), so the final shift rounds to
        // nearest.
        const int blue = u * kUb + kRound;
        const int green = kRound - (u * kUg + v * kVg);
        const int red = v * kVr + kRound;
        for (int dx = 0; dx < 2; ++dx) {
            const int l0 = lumaTerm(y0[x + dx]);
            const int l1 = lumaTerm(y1[x + dx]);
            u8* p0 = out0 + (x + dx) * 3;
            u8* p1 = out1 + (x + dx) * 3;
            p0[0] = clampShift(l0 + blue);
            p0[1] = clampShift(l0 + green);
            p0[2] = clampShift(l0 + red);
            p1[0] = clampShift(l1 + blue);
            p1[1] = clampShift(l1 + green);
            p1[2] = clampShift(l1 + red);
        }
    }
}

#if TAVRION_X86_ROWS

// Byte j of output block k (48 bytes: 16 pixels) comes from channel (16k + j) % 3 of pixel (16k + j) / 3.
struct InterleaveMasks {
    // Entries of -128 set the top bit, which makes _mm_shuffle_epi8 write zero there, so the three
    // shuffled channels can be ORed together.
    alignas(16) std::array<std::array<std::array<signed char, 16>, 3>, 3> mask{}; // [block][channel][byte]
};

// Evaluated at compile time. For example, block 0, channel 0 places pixels 0 to 5 at bytes 0, 3,
// 6, 9, 12 and 15.
constexpr InterleaveMasks makeInterleaveMasks()
{
    InterleaveMasks m;
    for (int block = 0; block < 3; ++block) {
        for (int channel = 0; channel < 3; ++channel) {
            for (int j = 0; j < 16; ++j) {
                const int i = 16 * block + j;
                m.mask[block][channel][j] = static_cast<signed char>(i % 3 == channel ? i / 3 : -128);
            }
        }
    }
    return m;
}

constexpr InterleaveMasks kMasks = makeInterleaveMasks();

__attribute__((target("ssse3"))) inline __m128i loadMask(int block, int channel)
{
    // The aligned load is valid because the member is 16-byte aligned and each mask row is exactly
    // 16 bytes.
    return _mm_load_si128(reinterpret_cast<const __m128i*>(kMasks.mask[block][channel].data()));
}

// 16 pixels of one row: luma words in `lo` (pixels 0-7) and `hi` (8-15), chroma terms per pixel.
__attribute__((target("ssse3"))) inline void storePixels(u8* out, __m128i lo, __m128i hi, const __m128i blue[2],
                                                       const __m128i green[2], const __m128i red[2])
{
    // packus saturates each word to 0..255, which does clampShift's clamp after the shift by 6.
    const __m128i b = _mm_packus_epi16(_mm_srai_epi16(_mm_adds_epi16(lo, blue[0]), 6),
                                       _mm_srai_epi16(_mm_adds_epi16(hi, blue[1]), 6));
    const __m128i g = _mm_packus_epi16(_mm_srai_epi16(_mm_adds_epi16(lo, green[0]), 6),
                                       _mm_srai_epi16(_mm_adds_epi16(hi, green[1]), 6));
    const __m128i r = _mm_packus_epi16(_mm_srai_epi16(_mm_adds_epi16(lo, red[0]), 6),
                                       _mm_srai_epi16(_mm_adds_epi16(hi, red[1]), 6));
    for (int block = 0; block < 3; ++block) {
        const __m128i bytes = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b, loadMask(block, 0)),
                                                        _mm_shuffle_epi8(g, loadMask(block, 1))),
                                           _mm_shuffle_epi8(r, loadMask(block, 2)));
        // Three unaligned 16-byte stores write exactly the 48 bytes of these 16 pixels.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * block), bytes);
    }
}

__attribute__((target("ssse3"))) inline void lumaWords(const u8* y, __m128i& lo, __m128i& hi)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i bias = _mm_set1_epi16(16);
    const __m128i scale = _mm_set1_epi16(kLuma);
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
    // Bytes are widened to words, reduced by 16 and shifted left 7 (times 128). mulhrs then gives
    // (a * kLuma + 2^14) >> 15, the same rounding as lumaTerm, and (255 - 16) * 128 still fits a
    // signed word.
    lo = _mm_mulhrs_epi16(_mm_slli_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(bytes, zero), bias), 7), scale);
    hi = _mm_mulhrs_epi16(_mm_slli_epi16(_mm_sub_epi16(_mm_unpackhi_epi8(bytes, zero), bias), 7), scale);
}

// The saturating adds give the same bytes as the portable rows: a sum is saturated only far
// beyond 255 * 64, and never below.
__attribute__((target("ssse3"))) void convertRowsSsse3(const u8* y0, const u8* y1, const u8* uv, u8* out0, u8* out1,
                                                       int width)
{
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    const __m128i centre = _mm_set1_epi16(128);
    const __m128i round = _mm_set1_epi16(kRound);
    const __m128i ub = _mm_set1_epi16(kUb);
    const __m128i ug = _mm_set1_epi16(kUg);
    const __m128i vg = _mm_set1_epi16(kVg);
    const __m128i vr = _mm_set1_epi16(kVr);
    int x = 0;
    // Each full block of 16 pixels reads 16 UV bytes, which are the eight pairs those pixels
    // share.
    for (; x + 16 <= width; x += 16) {
        const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(uv + x));
        // The low byte of each word is U and the high byte is V, since NV12 stores U first.
        const __m128i u = _mm_sub_epi16(_mm_and_si128(pairs, lowBytes), centre);
        const __m128i v = _mm_sub_epi16(_mm_srli_epi16(pairs, 8), centre);
        const __m128i blue8 = _mm_add_epi16(_mm_mullo_epi16(u, ub), round);
        const __m128i green8 = _mm_sub_epi16(round, _mm_add_epi16(_mm_mullo_epi16(u, ug), _mm_mullo_epi16(v, vg)));
        const __m128i red8 = _mm_add_epi16(_mm_mullo_epi16(v, vr), round);
        // Each U/V pair serves two neighbouring pixels.
        const __m128i blue[2] = {_mm_unpacklo_epi16(blue8, blue8), _mm_unpackhi_epi16(blue8, blue8)};
        const __m128i green[2] = {_mm_unpacklo_epi16(green8, green8), _mm_unpackhi_epi16(green8, green8)};
        const __m128i red[2] = {_mm_unpacklo_epi16(red8, red8), _mm_unpackhi_epi16(red8, red8)};
        __m128i lo;
        __m128i hi;
        lumaWords(y0 + x, lo, hi);
        storePixels(out0 + x * 3, lo, hi, blue, green, red);
        lumaWords(y1 + x, lo, hi);
        storePixels(out1 + x * 3, lo, hi, blue, green, red);
    }
    // Converts the last width % 16 pixels, for example 6 for a width of 1926.
    convertRowsPortable(y0, y1, uv, out0, out1, x, width);
}

#endif

int detectCores()
{
#if defined(__linux__)
    // The cores this process may run on (a pinned process has fewer than the machine).
    cpu_set_t set;
    CPU_ZERO(&set);
    // If the affinity query fails, hardware_concurrency is used instead; either way the result is
    // at least 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return std::max(1, CPU_COUNT(&set));
    }
#endif
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace

int Nv12ToBgr::coresAvailable()
{
    return detectCores();
}

bool Nv12ToBgr::vectorRowsAvailable()
{
#if TAVRION_X86_ROWS
    // Queried once per process and cached.
    static const bool available = __builtin_cpu_supports("ssse3");
    return available;
#else
    return false;
#endif
}

Nv12ToBgr::Nv12ToBgr(int bands)
    : bands_(std::clamp(bands > 0 ? bands : coresAvailable(), 1, MaxBands)), vectorRows_(vectorRowsAvailable())
{
}

Nv12ToBgr::~Nv12ToBgr()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so a helper cannot check the predicate and then sleep through the
        // stop.
        stop_ = true;
    }
    wake_.notify_all();
    for (auto& helper : helpers_) {
        helper.join();
    }
}

void Nv12ToBgr::convertBand(const Job& job, int band) const
{
    // Bands of whole row pairs: a U/V row serves two luma rows.
    const int pairs = job.height / 2;
    // Integer split of the row pairs. 540 pairs in 4 bands gives 0-135, 135-270, 270-405 and
    // 405-540, so each pair falls in exactly one band, and a band is empty when there are fewer
    // pairs than bands.
    const int first = pairs * band / bands_;
    const int last = pairs * (band + 1) / bands_;
    const auto width = static_cast<size_t>(job.width);
    const u8* uvPlane = job.nv12 + width * static_cast<size_t>(job.height);
    for (int pair = first; pair < last; ++pair) {
        const size_t row = static_cast<size_t>(pair) * 2;
        const u8* y0 = job.nv12 + row * width;
        const u8* uv = uvPlane + static_cast<size_t>(pair) * width;
        u8* out0 = job.bgr + row * width * 3;
#if TAVRION_X86_ROWS
        if (vectorRows_) {
            convertRowsSsse3(y0, y0 + width, uv, out0, out0 + width * 3, job.width);
            continue;
        }
#endif
        convertRowsPortable(y0, y0 + width, uv, out0, out0 + width * 3, 0, job.width);
    }
}

void Nv12ToBgr::startHelpers()
{
    // Band 0 belongs to the caller, so only bands_ - 1 helper threads are made.
    helpers_.reserve(static_cast<size_t>(bands_ - 1));
    for (int band = 1; band < bands_; ++band) {
        helpers_.emplace_back([this, band] { helperLoop(band); });
    }
}

void Nv12ToBgr::helperLoop(int band)
{
    uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    while (true) {
        // A new generation means a new job; seen keeps a helper from doing the same job twice.
        wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_) {
            return;
        }
        seen = generation_;
        // The job is copied under the lock, then converted unlocked so the bands run in parallel.
        const Job job = job_;
        lock.unlock();
        convertBand(job, band);
        lock.lock();
        // The last helper to finish wakes convert.
        if (--pending_ == 0) {
            done_.notify_one();
        }
    }
}

bool Nv12ToBgr::convert(const u8* nv12, u8* bgr, int width, int height)
{
    // Rejects null pointers and non-positive or odd sizes, returning false with nothing written.
    if (nv12 == nullptr || bgr == nullptr || width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0) {
        return false;
    }
    const Job job{nv12, bgr, width, height};
    // Small pictures are not worth a wake-up.
    if (bands_ == 1 || static_cast<size_t>(width) * static_cast<size_t>(height) < 256u * 256u) {
        // Every band runs on this thread in order, producing the same bytes as the threaded path.
        for (int band = 0; band < bands_; ++band) {
            convertBand(job, band);
        }
        return true;
    }
    // Helpers are made on the first large picture and kept until destruction.
    if (helpers_.empty()) {
        startHelpers();
    }
    {
        std::lock_guard lock(mutex_);
        job_ = job;
        // Set together with the generation bump under one lock, so a woken helper always sees the
        // new job and count.
        pending_ = bands_ - 1;
        ++generation_;
    }
    wake_.notify_all();
    // The caller converts band 0 while the helpers work on the others.
    convertBand(job, 0);
    std::unique_lock lock(mutex_);
    // Returns only after every helper has finished, so the caller's buffers are no longer in use.
    done_.wait(lock, [this] { return pending_ == 0; });
    return true;
}

} // namespace tavrion
