#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "tavrion/Types.h"
#include "tavrion/tavriondriver_export.h"

namespace tavrion {

// NV12 to 3-byte BGR of the same size (BT.601, limited range), the colour conversion of every live
// 4K frame. The rows are split into bands: the caller converts the first, helper threads the others
// (started on first use, joined by the destructor). Not for concurrent use: one caller at a time.
class TAVRION_DRIVER_EXPORT Nv12ToBgr {
public:
    // At most this many bands: more only add wake-ups, memory bandwidth is the limit.
    static constexpr int MaxBands = 4;

    // `bands` 0: one per core this process may run on, at most MaxBands.
    explicit Nv12ToBgr(int bands = 0);
    ~Nv12ToBgr();
    Nv12ToBgr(const Nv12ToBgr&) = delete;
    Nv12ToBgr& operator=(const Nv12ToBgr&) = delete;

    // Width and height even and positive; the NV12 picture has rows of `width` bytes, the BGR
    // picture rows of width * 3 bytes. False (nothing written) for unusable sizes or pointers.
    bool convert(const u8* nv12, u8* bgr, int width, int height);

    int bands() const { return bands_; }
    // Whether this processor runs the vector rows; tests switch them off to compare both.
    static bool vectorRowsAvailable();
    void setVectorRows(bool on) { vectorRows_ = on && vectorRowsAvailable(); }

    static int coresAvailable();

private:
    struct Job {
        const u8* nv12 = nullptr;
        u8* bgr = nullptr;
        int width = 0;
        int height = 0;
    };

    void convertBand(const Job& job, int band) const;
    void helperLoop(int band);
    void startHelpers();

    const int bands_;
    bool vectorRows_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    Job job_;             // under mutex_
    uint64_t generation_ = 0; // under mutex_: one per convert
    int pending_ = 0;     // under mutex_: helper bands not finished
    bool stop_ = false;   // under mutex_
    std::vector<std::thread> helpers_;
};

} // namespace tavrion
