#pragma once

// The PLY and PCD targets share this: the readers take a path, so each input is written to a file of the
// target's extension in the temporary folder, then goes through detection, the header reader and the point
// reader its data form calls for.
#include "QuietLogger.h"
#include "Tulm/PointCloud/PointCloudFileDetection.h"
#include "Tulm/PointCloud/PointCloudRecordReaders.h"
#include "Tulm/PointCloud/PointCloudWholeFile.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace pointcloudfuzz {

// In memory (/dev/shm) where there is one: a disk's file system flushes a file rewritten in place on every close,
// which would make each run wait for the disk.
inline const std::string& inputPath(const char* extension) {
    static const std::string path = [extension] {
        const char* folder = std::getenv("TMPDIR");
        const std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : folder && *folder ? folder : "/tmp";
        return base + "/velmora-fuzz-" + std::to_string(::getpid()) + "." + extension;
    }();
    return path;
}

inline void readAll(const uint8_t* data, size_t size, const char* extension) {
    static const bool quiet = (QuietLogger::install(), true);
    (void)quiet;
    const std::string& path = inputPath(extension);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return;
    }
    const bool written = std::fwrite(data, 1, size, file) == size;
    std::fclose(file);
    if (!written) {
        return;
    }
    using namespace Tulm::PointCloudFileFormat;
    checkHeader(path.c_str());
    detect(path.c_str());
    Header::Information info{};
    if (readInformation(path.c_str(), info) != READ_OK) {
        return;
    }
    WholeFile whole;
    switch (info.dataFormat) {
    case ASCII:
        readTextPoints(path.c_str(), info, whole);
        break;
    case BINARY_COMPRESSED:
        readCompressedPoints(path.c_str(), info, whole);
        break;
    case BINARY:
    case BINARY_BIG_ENDIAN: {
        readBinaryPoints(path.c_str(), info, whole);
        BoundsReader bounds;
        PointReader points;
        if (info.dataFormat == BINARY && chooseReaders(info, bounds, points)) {
            bounds(path.c_str(), info.pointCount, info.dataBegin, int16_t(info.colorBytes), info.offset);
            points(path.c_str(), info.pointCount, info.dataBegin, int16_t(info.colorBytes), info.offset);
        }
        break;
    }
    default:
        break;
    }
}

} // namespace pointcloudfuzz
