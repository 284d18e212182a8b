#pragma once

#include <string>

#include "FileRecorder/RecordOutput.h"
#include "tavrion/tavriondriver_export.h"

namespace tavrion {

// An ordinary file. Every write goes straight to the system, so a flush has nothing left to do
// and a full disk shows at the write that hits it.
class TAVRION_DRIVER_EXPORT PlainRecordOutput : public RecordOutput {
public:
    PlainRecordOutput() = default;
    ~PlainRecordOutput() override;
    PlainRecordOutput(const PlainRecordOutput&) = delete;
    PlainRecordOutput& operator=(const PlainRecordOutput&) = delete;

    bool open(const std::string& path) override;
    bool write(const u8* data, std::size_t size) override;
    bool flush() override;
    bool close() override;
    bool isOpen() const override;
    bool isLinked() const override;
    std::string lastError() const override;

    static RecordOutputFactory factory();

private:
    int fd_ = -1;
    int error_ = 0;
};

} // namespace tavrion
