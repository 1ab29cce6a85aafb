#pragma once

#include "Tulm/PointCloud/PointCloudFileFormat.h"

#include <cstdint>
#include <string_view>

// The header of a PLY file read as a point cloud: only the "vertex" element, and of its properties the positions
// x, y, z and the colour channels; other scalar properties are skipped. Elements after the vertices (PCL's face
// and camera elements) are passed over. Data errors are logged at FATAL, skipped properties at DEBUG. Any thread
// may call these.
namespace Tulm::PointCloudFileFormat {

// The code of a PLY format word: "ascii" 1, "binary_little_endian" 2, "binary_big_endian" 4, else as
// `dataFormatOf`.
uint8_t plyDataFormatOf(std::string_view word);

// True when the first line is "ply", a format line names a known format word and "end_header" follows (within
// 20 lines for FIRST_LINES).
bool checkPLYHeader(const char* path, HeaderScope scope);

// Fills `info` (value-initialised by the caller) from the vertex element, which no element with data may come
// before. Binary vertex records must be the only data after the header, unless other elements follow them, and
// the data must be able to hold the stated number of vertices. Where other elements follow binary vertices, their
// records tell where the vertices end: when fewer whole vertices than stated lie before them, the count becomes
// theirs (with a WARN line), and none is refused (`check`, when given, says what may be read for this and tells a
// data section too short).
bool readPLYInformation(const char* path, Header::Information& info, InformationCheck* check = nullptr);

} // namespace Tulm::PointCloudFileFormat
