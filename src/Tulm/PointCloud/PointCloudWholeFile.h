#pragma once

#include "Tulm/PointCloud/PointCloudFileFormat.h"
#include "Tulm/PointCloud/TPoint.h"

#include <math/vec3.h>

#include <vector>

// The readers that load a text, binary or compressed-binary point file whole. Each takes the file's description from
// the header readers and fills `points` and the box of what it read; records are taken apart by the fields the header
// names (other fields are skipped, packed colours unpacked as PCD writers pack them). Data errors are logged at
// FATAL. Any thread may call these.
namespace Tulm::PointCloudFileFormat {

struct WholeFile {
    std::vector<TPoint<float>> points;
    // (FLT_MAX x 3) and (-FLT_MAX x 3) while no point has a position.
    filament::math::float3 min;
    filament::math::float3 max;
    // Records whose position has a NaN or infinite coordinate (the holes of organised clouds): no points, left
    // out of `points` and of the box, and told once per file in a DEBUG line.
    uint64_t leftOut = 0;
};

// Text data: reads up to `info.pointCount` points. A value that does not parse, or text that ends early, stops
// the read with a FATAL line; the points read before it are kept and the result is still true. A PLY file's
// records are lines of exactly the vertex element's values: a line of another count, or the end of the text,
// stops the read at the last whole vertex with a WARN line (false when there is none). Otherwise false only when
// the file cannot be opened.
bool readTextPoints(const char* path, const Header::Information& info, WholeFile& out);

// PCD "binary_compressed" data: one LZF block holding the fields column by column. A stated point count that the
// block's size contradicts is logged and the count taken from the block. False, with nothing read, when the block
// is cut or corrupt, or the position or colour widths are not ones this reader knows (4 or 8; 0, 3 or 4).
bool readCompressedPoints(const char* path, Header::Information& info, WholeFile& out);

// Raw records of either byte order (PLY's binary_little_endian and binary_big_endian), taken apart field by field:
// positions as floats or doubles, colour packed or as separate channels of 1, 4 or 8 bytes (floats from 0 to
// 1). False, with nothing read, when the layout is not one of those or the records run past the file's end.
bool readBinaryPoints(const char* path, const Header::Information& info, WholeFile& out);

} // namespace Tulm::PointCloudFileFormat
