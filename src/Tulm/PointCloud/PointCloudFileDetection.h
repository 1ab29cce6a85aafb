#pragma once

#include <cstdint>

// Whether a path is a readable PCD or PLY file, and in which form its points are stored. Reads header lines only.
// Any thread may call these.
namespace Tulm::PointCloudFileFormat {

// The extension (after the last dot of the file name, exact case) is "pcd" or "ply" and the file passes that
// format's check of the whole header. Any other extension gives false without opening the file.
bool checkHeader(const char* path);

// The DataFormat code of the file: 1 text, 2 binary, 4 big-endian binary (PLY), 8 compressed binary (PCD), 0 when
// it is not a readable point file.
uint8_t detect(const char* path);

} // namespace Tulm::PointCloudFileFormat
