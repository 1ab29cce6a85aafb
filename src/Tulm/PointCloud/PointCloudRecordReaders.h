#pragma once

#include "Tulm/PointCloud/PointCloudFileFormat.h"
#include "Tulm/PointCloud/TPoint.h"

#include <math/vec3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

// The header step of the streaming conversion and the typed readers of raw little-endian point records. The
// readers are plain functions over their own file handle: any thread may call them, several at once.
namespace Tulm::PointCloudFileFormat {

// (file path, record count, byte position of the first record, colour bytes per record, skips) -> the minimum and
// maximum corner of the records' positions (those with a NaN or infinite coordinate left out); (FLT_MAX x 3,
// -FLT_MAX x 3) for no records, two zero vectors when the file cannot be opened or does not hold the records asked
// for.
using BoundsReader = std::function<std::pair<filament::math::float3, filament::math::float3>(
    const char* path, uint64_t count, uint64_t position, int16_t colorBytes, Header::Information::Offset offset)>;

// The box of a run of records and how many of them have a position: the others, whose position has a NaN or
// infinite coordinate (the holes of organised clouds), are no points and leave the box alone.
struct RecordBox {
    filament::math::float3 min{0.0f};
    filament::math::float3 max{0.0f};
    uint64_t positioned = 0;
    // False when the file cannot be opened or does not hold the records asked for (the box is then zero).
    bool read = false;
};
// The arguments of a BoundsReader -> the box of those records and their count of positions.
using BoxReader = std::function<RecordBox(const char* path, uint64_t count, uint64_t position, int16_t colorBytes,
                                          Header::Information::Offset offset)>;

// Same arguments -> `count` points (8-byte positions narrowed to float; the colour bytes in file order, the
// missing ones 0xFF); null when the file cannot be opened or does not hold the records asked for.
using PointReader = std::function<std::unique_ptr<TPoint<float>[]>(
    const char* path, uint64_t count, uint64_t position, int16_t colorBytes, Header::Information::Offset offset)>;

// Results of `readInformation`.
enum ReadInformationResult : int {
    READ_OK = 0,
    READ_UNSUPPORTED_EXTENSION = 1,
    READ_UNPARSABLE = 2,
    READ_PCD_REJECTED = 3,
    READ_PLY_REJECTED = 4,
};

// Fills `info` (value-initialised by the caller) from a .pcd or .ply file. For binary data dataEnd becomes the end
// of the last record that is read; a header promising more records than the data holds is rejected (`check`, when
// given, tells that case apart, and says whether the records of a PLY's later elements may be read).
int readInformation(const char* path, Header::Information& info, InformationCheck* check = nullptr);

// Chooses the readers for the record layout of `info`: positions as three 4-byte floats or three 8-byte doubles,
// 0 to 4 colour bytes, with or without skips. False, with nothing set, when no reader fits (big-endian records
// among them: `readBinaryPoints` reads those).
bool chooseReaders(const Header::Information& info, BoundsReader& boundsReader, PointReader& pointReader);
// The same with the box reader that counts positions.
bool chooseReaders(const Header::Information& info, BoxReader& boxReader, PointReader& pointReader);

} // namespace Tulm::PointCloudFileFormat
