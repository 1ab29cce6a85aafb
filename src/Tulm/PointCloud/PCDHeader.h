#pragma once

#include "Tulm/PointCloud/PointCloudFileFormat.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The header of a PCD file (header version 0.5 and later): checked for detection, or turned into the shared file
// description. Data errors are logged at FATAL, doubtful TYPE and COUNT lines at WARN. Any thread may call these.
namespace Tulm::PointCloudFileFormat {

// Header keywords, matched case-insensitively by `parsePCDKey`.
enum PCDKey : int {
    INVALID = 0,
    VERSION = 1,
    FIELDS = 2,
    SIZE = 3,
    TYPE = 4,
    COUNT = 5,
    WIDTH = 6,
    HEIGHT = 7,
    VIEWPORT = 8,
    POINTS = 9,
    DATA = 10,
    END = 11,
};

// The header lines read so far.
struct PCDHeader {
    float version = 0.0f;
    std::vector<std::string> fields;
    std::vector<int16_t> sizes;
    std::vector<std::string> types;
    std::vector<int16_t> counts;
    uint64_t width = 0;  // a WIDTH of 0 is kept as 1
    uint64_t height = 0; // a HEIGHT of 0 is kept as 1
    uint64_t points = 0;
    std::array<float, 7> viewport = {};
    std::string data;
};

// Field kinds kept beside the header, one per FIELDS name (exact names).
enum PCDFieldKind : int { PCD_POSITION = 1, PCD_COLOR = 2, PCD_OTHER = 3 };

// The keyword's value after ASCII upper-casing; INVALID for an unknown word.
PCDKey parsePCDKey(std::string_view word);

// Applies one header line (`words` starts with the keyword) to `header` and `kinds`; false, with the reason
// logged, when the line makes the header invalid.
bool applyPCDLine(int key, const std::vector<std::string>& words, PCDHeader& header, std::vector<int>& kinds);

// True when the header is valid: it reaches a DATA line with a format word (within 20 lines for FIRST_LINES), and
// POINTS (when given) equals WIDTH x HEIGHT.
bool checkPCDHeader(const char* path, HeaderScope scope);

// Fills `info` (value-initialised by the caller) from the header. The fields must have the layout the record
// readers know (other fields, x, y, z, other fields, colour fields, other fields), and the data must be able to
// hold the stated number of points (`check`, when given, tells a data section too short for them).
bool readPCDInformation(const char* path, Header::Information& info, InformationCheck* check = nullptr);

} // namespace Tulm::PointCloudFileFormat
