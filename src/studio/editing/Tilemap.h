#pragma once

#include "Tulm/Core/Base.h"

namespace Tulm {

// The map-tile node as the editor's switches see it until the tile trees exist: its active bit, a request to
// choose its tiles again and the layer's opacity. Main thread only.
class Tilemap : public Base {
public:
    explicit Tilemap(Context* context) : Base(context, 0) {}

    // Asks the tile tree to choose its tiles again at its next update.
    void refresh() { ++refreshRequests; }

    // The map layer's opacity, 0 to 1.
    float opacity() const { return layerOpacity; }
    void setOpacity(float value) { layerOpacity = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }

    int refreshRequests = 0;

private:
    float layerOpacity = 1.0f;
};

} // namespace Tulm
