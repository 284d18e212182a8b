#pragma once

#include <tavrion/DvsFileInfo.h>
#include <tavrion/RawRecordingWriter.h>
#include <tavrion/SyntheticEventGenerator.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

// The benchmarks' own folder under the temporary folder; it goes, with everything in it, when the
// program ends, so a run leaves no recording of a gigabyte behind.
inline const std::filesystem::path& benchTempFolder()
{
    struct Folder {
        std::filesystem::path path;
        Folder()
        {
            std::error_code error;
            path = std::filesystem::temp_directory_path(error) / ("tavscope-bench-" + std::to_string(::getpid()));
            std::filesystem::create_directories(path, error);
        }
        ~Folder()
        {
            std::error_code error;
            std::filesystem::remove_all(path, error);
        }
    };
    static const Folder folder;
    return folder.path;
}

// A generated EVT 3.0 recording of the moving scene, written in one-second pieces so that its size
// never has to fit in memory. Returns its path, or an empty text when it could not be written.
struct GeneratedRecording {
    std::string name;
    tavrion::u64 start = 1000;
    tavrion::u64 seconds = 1;
    tavrion::u64 eventRate = 10'000'000;
    tavrion::u64 apsStart = 0;
    tavrion::u64 seed = 11;

    std::string write() const
    {
        const std::string file = (benchTempFolder() / name).string();
        tavrion::SyntheticStreamOptions options;
        options.seed = seed;
        options.startTime = start;
        options.eventRate = eventRate;
        tavrion::SyntheticEventGenerator generator(options);
        tavrion::DvsFileInfo info;
        info.dvs_start_timestamp = start;
        info.aps_start_timestamp = apsStart;
        tavrion::RawRecordingWriter writer;
        bool ok = writer.open(file, info);
        tavrion::SyntheticStretch piece;
        for (tavrion::u64 s = 0; ok && s < seconds; ++s) {
            generator.next(1'000'000, piece);
            ok = writer.write(piece.bytes);
        }
        if (!writer.close() || !ok) {
            std::fprintf(stderr, "could not write %s\n", file.c_str());
            return std::string();
        }
        return file;
    }
};
