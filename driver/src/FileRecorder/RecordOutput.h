#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "tavrion/Types.h"

namespace tavrion {

// Where the recorder's bytes go: the recording and its cache files. The recorder only ever
// opens (truncating), writes, flushes and closes; tests put in slow or failing disks here.
class RecordOutput {
public:
    virtual ~RecordOutput() = default;

    virtual bool open(const std::string& path) = 0;
    virtual bool write(const u8* data, std::size_t size) = 0;
    virtual bool flush() = 0;
    // False when the system reports a failure at the close: what was written may not be on disk.
    virtual bool close() = 0;
    virtual bool isOpen() const = 0;
    // False when the open file no longer has a name (it, or its folder, was removed): the bytes
    // written go nowhere anyone can read them.
    virtual bool isLinked() const { return true; }
    // The system's reason for the last failed call, for the log.
    virtual std::string lastError() const = 0;
};

using RecordOutputFactory = std::function<std::unique_ptr<RecordOutput>()>;

} // namespace tavrion
