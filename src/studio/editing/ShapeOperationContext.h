#pragma once

#include <functional>
#include <string>

namespace Tulm::Studio::IntegrationUI {

class GeometryItem;
class Layer;

// What the shape menu gives every shape operation: where new geometry items go (and sources are removed from),
// their name, and who hears of each new item.
struct ShapeOperationContext {
    Layer* targetLayer = nullptr;
    std::string itemName;
    std::function<void(GeometryItem*)> onCreated;
};

// The buffer box's parameters; the style numbers are GEOS's.
struct BufferParameters {
    float distance = 0.1f;
    int32_t endCapStyle = 2; // 1 round, 2 butt, 3 square
    int32_t jointStyle = 2;  // 1 round, 2 mitre, 3 bevel
    int32_t segmentQuality = 1;
    bool outline = false;
    bool singleSided = false;
    bool splitResults = true;
};

} // namespace Tulm::Studio::IntegrationUI
