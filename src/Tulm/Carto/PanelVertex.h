#pragma once

#include <cstdint>
#include <vector>

namespace Tulm::Carto {

// The vertex of every info-panel mesh (20 bytes): position in metres (panel plane x y, z towards the viewer) and
// texture coordinate.
struct PanelVertex {
    float x, y, z;
    float u, v;
};
static_assert(sizeof(PanelVertex) == 20);

using PanelVertices = std::vector<PanelVertex>;
using PanelIndices = std::vector<uint32_t>;

} // namespace Tulm::Carto
