#pragma once

#include "Tulm/PointCloud/PointCloudFileFormat.h"

#include <cstdint>
#include <vector>

namespace Tulm::PointCloudFileFormat::Impl {

// One field (PCD) or vertex property (PLY) of a record, in file order.
struct Field {
    enum Kind : uint8_t { POSITION, COLOR, OTHER };
    Kind kind = OTHER;
    // 0, 1, 2 for x, y, z.
    int axis = -1;
    uint64_t width = 0;
};

enum class Placement { FITS, ORDER, TOO_WIDE };

// Places the fields into the record layout the readers know: other fields, x, y, z, other fields, colour fields,
// other fields. Fills the position and colour widths and the three skips of `info`. ORDER when the fields do not
// follow that layout (positions missing, out of order or apart, colour before or amid the positions, colour fields
// apart); TOO_WIDE when a byte count or the record does not fit 16 bits. The widths are filled in every case.
Placement placeFields(const std::vector<Field>& fields, Header::Information& info);

// The value counts of a text record: `fields` with each width being the field's number of values.
Header::Information::Values placeValues(const std::vector<Field>& fields);

// Whether a stated point count can be in the data of `info`: whole records for binary data; for text data at least
// two bytes (a digit and a separator) per value of `valuesPerPoint`; for LZF data at most 88 output bytes per input
// byte, the most an LZF block can expand.
bool countFitsData(const Header::Information& info, uint64_t valuesPerPoint);

} // namespace Tulm::PointCloudFileFormat::Impl
