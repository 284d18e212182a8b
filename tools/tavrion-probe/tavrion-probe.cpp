// Lists, opens, streams and records cameras. With TAVRION_SIMULATION=1 the simulated cameras answer.
//
//   tavrion-probe list
//   tavrion-probe stream <serial> [seconds]
//   tavrion-probe record <serial> <file.raw> [seconds] [--cache <count> <folder>]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tavrion/DvsCameraManager.h"
#include "tavrion/Logger.h"

using namespace tavrion;

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: tavrion-probe list\n"
                 "       tavrion-probe stream <serial> [seconds]\n"
                 "       tavrion-probe record <serial> <file.raw> [seconds] [--cache <count> <folder>]\n");
    return 2;
}

bool parseSeconds(const char* text, double& seconds)
{
    char* end = nullptr;
    seconds = std::strtod(text, &end);
    return end != text && *end == '\0' && seconds > 0 && seconds <= 3600;
}

int list(DvsCameraManager& manager)
{
    const auto descs = manager.getCameraDescs();
    if (descs.empty()) {
        std::printf("No camera found.%s\n",
                    std::getenv("TAVRION_SIMULATION") ? "" : " (Set TAVRION_SIMULATION=1 for the simulated cameras.)");
        return 1;
    }
    for (const auto& d : descs) {
        std::printf("%-20s %-20s %-14s %04x:%04x %s%s%s\n", d.serial.c_str(), d.product.c_str(),
                    d.manufacturer.c_str(), d.vendorId, d.productId, d.interfaceType == ETHERNET ? "ethernet " : "usb",
                    d.cameraIp.c_str(), d.interfaceType == ETHERNET ? (" via " + d.localIp).c_str() : "");
    }
    return 0;
}

std::shared_ptr<DvsCamera> open(DvsCameraManager& manager, const std::string& serial)
{
    manager.getCameraDescs();
    auto camera = manager.openCamera(serial);
    if (!camera) {
        std::fprintf(stderr, "Cannot open camera %s (run 'tavrion-probe list').\n", serial.c_str());
    }
    return camera;
}

// Streams for `seconds`, printing a line per batch second and the statistics.
void streamFor(DvsCamera& camera, double seconds)
{
    camera.setStatisticInfoCallback([](TrStatisticInfo info) {
        std::printf("statistics: %.2f MB/s, %.2f Mev/s\n", static_cast<double>(info.bandwidth) / 1e6,
                    static_cast<double>(info.eventRate) / 1e6);
    });
    camera.setBatchEventsTime(33'333);
    if (camera.start() != 0) {
        std::fprintf(stderr, "The camera did not start.\n");
        return;
    }
    std::printf("Streaming %ux%u for %.1f s\n", camera.getWidth(), camera.getHeight(), seconds);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::vector<Event2D> batch;
    u64 batches = 0;
    u64 events = 0;
    auto nextLine = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < end && camera.isConnected()) {
        if (!camera.getNextBatch(batch)) {
            break;
        }
        ++batches;
        events += batch.size();
        if (std::chrono::steady_clock::now() >= nextLine) {
            std::printf("batches: %llu, events: %llu, last batch %zu events [%llu .. %llu] us\n",
                        static_cast<unsigned long long>(batches), static_cast<unsigned long long>(events),
                        batch.size(), batch.empty() ? 0ull : static_cast<unsigned long long>(batch.front().timestamp),
                        batch.empty() ? 0ull : static_cast<unsigned long long>(batch.back().timestamp));
            nextLine += std::chrono::seconds(1);
        }
    }
    camera.stop();
    camera.setStatisticInfoCallback(nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        return usage();
    }
    const std::string command = argv[1];
    try {
        DvsCameraManager manager;
        if (command == "list") {
            return list(manager);
        }
        if (command == "stream" && argc >= 3) {
            double seconds = 5;
            if (argc >= 4 && !parseSeconds(argv[3], seconds)) {
                return usage();
            }
            auto camera = open(manager, argv[2]);
            if (!camera) {
                return 1;
            }
            streamFor(*camera, seconds);
            return 0;
        }
        if (command == "record" && argc >= 4) {
            double seconds = 3;
            int next = 4;
            if (argc > next && std::string(argv[next]) != "--cache") {
                if (!parseSeconds(argv[next], seconds)) {
                    return usage();
                }
                ++next;
            }
            auto camera = open(manager, argv[2]);
            if (!camera) {
                return 1;
            }
            std::string cacheFolder;
            if (argc > next) {
                if (std::string(argv[next]) != "--cache" || argc != next + 3) {
                    return usage();
                }
                const int count = std::atoi(argv[next + 1]);
                if (count < 1 || count > 3600) {
                    return usage();
                }
                cacheFolder = argv[next + 2];
                camera->setFileCacheTime(static_cast<uint16_t>(count), cacheFolder);
            }
            camera->setBatchEventsTime(33'333);
            if (camera->start() != 0) {
                std::fprintf(stderr, "The camera did not start.\n");
                return 1;
            }
            if (camera->startRecording(argv[3]) != 0) {
                std::fprintf(stderr, "Cannot record to %s\n", argv[3]);
                camera->stop();
                return 1;
            }
            std::printf("Recording %.1f s to %s\n", seconds, argv[3]);
            streamFor(*camera, seconds);
            int stopped = camera->stopRecording();
            if (!cacheFolder.empty()) {
                // A cached recording is saved after the stop; a further stop is refused until then.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (camera->stopRecording() != 0 && std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
                camera->setFileCacheTime(0, cacheFolder);
            }
            std::printf("Recording %s\n", stopped == 0 ? "finished." : "stopped with errors.");
            return stopped == 0 ? 0 : 1;
        }
        return usage();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
}
