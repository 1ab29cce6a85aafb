/*
 * Turns a packed grid cell key into that cell's centre and half extents, from the cloud's minimum
 * corner, cell size and cell counts.
 */
#include "Tulm/PointCloud/PointCloudBounds.h"

#include <algorithm>

namespace Tulm::PointCloudFileFormat {

std::array<double, 6> cellBounds(uint32_t key, const PointCloudBounds& bounds) {
    std::array<double, 6> box = {};
    for (int axis = 0; axis < 3; ++axis) {
        const uint32_t index = (key >> (10 * axis)) & 0x3FF;
        const uint32_t count = static_cast<uint32_t>(bounds.sections[axis]);
        // With 4 sections, index 3 spans cell edges 3 to 4, while index 7 puts both edges on 4.
        const float low = bounds.bMin[axis] + bounds.bUnit[axis] * static_cast<float>(std::min(index, count));
        const float high = bounds.bMin[axis] + bounds.bUnit[axis] * static_cast<float>(std::min(index + 1, count));
        box[axis] = (double(low) + double(high)) / 2.0;
        box[axis + 3] = (double(high) - double(low)) / 2.0;
    }
    return box;
}

} // namespace Tulm::PointCloudFileFormat
