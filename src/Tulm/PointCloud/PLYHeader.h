#pragma once

#include "Tulm/PointCloud/PointCloudFileFormat.h"

// The header of a PLY file read as a point cloud: only the "vertex" element, and of its properties the positions
// x, y, z and the colour channels; other scalar properties are skipped. Data errors are logged at FATAL, skipped
// properties at DEBUG. Any thread may call these.
namespace Tulm::PointCloudFileFormat {

// True when the first line is "ply", a format line names a known format word and "end_header" follows within
// 20 lines.
bool checkPLYHeader(const char* path);

// Fills `info` (value-initialised by the caller) from the vertex element. Binary vertex records must be the only
// data after the header and the data must be able to hold the stated number of vertices.
bool readPLYInformation(const char* path, Header::Information& info);

} // namespace Tulm::PointCloudFileFormat
