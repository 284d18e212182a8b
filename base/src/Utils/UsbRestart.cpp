/*
 * Restarts a USB device on Linux by switching its sysfs authorized flag off and back on.
 * restartUsbDeviceUnder lists the entries of the devices folder sorted by name and reads each
 * entry's idVendor and idProduct as hex. On the first match it writes 0, waits 100 ms, then writes
 * 1. It returns false when the folder cannot be listed, when no entry matches, or when either
 * write fails, logging the errno in the last case.
 */
#include "Utils/UsbRestart.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "tavrion/Logger.h"

namespace tavrion::detail {

namespace {

namespace fs = std::filesystem;

// A sysfs id file holds four hexadecimal digits and a line feed.
std::optional<u16> readId(const fs::path& file)
{
    std::ifstream in(file);
    std::string text;
    // A missing or unreadable file, an empty line, or a line longer than four characters gives no
    // id, so that entry is skipped.
    if (!in || !std::getline(in, text) || text.empty() || text.size() > 4) {
        return std::nullopt;
    }
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 16);
    // Any trailing character that is not part of the hex number rejects the id.
    if (*end != '\0') {
        return std::nullopt;
    }
    return static_cast<u16>(value);
}

// 0 on success, else errno.
int writeFlag(const fs::path& file, char flag)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    int error = 0;
    if (::write(fd, &flag, 1) != 1) {
        // A failed write with errno still zero is reported as EIO, so a failure never returns 0.
        error = errno != 0 ? errno : EIO;
    }
    // A close error is reported only when the write succeeded, so the first failure is the one
    // returned.
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    return error;
}

std::optional<std::vector<fs::path>> listDevices(const fs::path& folder)
{
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        return std::nullopt;
    }
    std::vector<fs::path> devices;
    // An error while iterating drops the whole list rather than returning a partial one.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) {
            return std::nullopt;
        }
        devices.push_back(it->path());
    }
    // Sorting by folder name makes the choice among several matching devices repeatable.
    std::sort(devices.begin(), devices.end(),
        [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
    return devices;
}

} // namespace

bool restartUsbDeviceUnder(const std::string& sysfsRoot, u16 vendorId, u16 productId)
{
    auto& log = Logger::Instance();
    log.log_(Info, __FILE__, __LINE__, "Restart USB device: %04x:%04x", vendorId, productId);

    const auto devices = listDevices(fs::path(sysfsRoot) / "bus" / "usb" / "devices");
    if (!devices) {
        log.log_(Error, __FILE__, __LINE__, "SetupDiGetClassDevs failed");
        return false;
    }
    for (const fs::path& device : *devices) {
        const auto vendor = readId(device / "idVendor");
        const auto product = readId(device / "idProduct");
        if (!vendor || !product || *vendor != vendorId || *product != productId) {
            continue;
        }
        char id[32];
        std::snprintf(id, sizeof id, "USB\\VID_%04X&PID_%04X", vendorId, productId);
        log.log_(Info, __FILE__, __LINE__, "Found USB device: %s", id);

        const fs::path authorized = device / "authorized";
        if (const int error = writeFlag(authorized, '0'); error != 0) {
            log.log_(Error, __FILE__, __LINE__, "Disable USB device error: %ld", static_cast<long>(error));
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // If this write fails, the device stays deauthorized and false is returned.
        if (const int error = writeFlag(authorized, '1'); error != 0) {
            log.log_(Error, __FILE__, __LINE__, "Enable USB device error: %ld", static_cast<long>(error));
            return false;
        }
        log.log_(Info, __FILE__, __LINE__, "Restart USB device success.");
        return true;
    }
    return false;
}

} // namespace tavrion::detail

