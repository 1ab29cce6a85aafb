#pragma once

#include "Tulm/Core/Base.h"

namespace Tulm {

// The map-tile node as the editor's switches see it until the tile trees exist: its active bit and a request to
// choose its tiles again. Main thread only.
class Tilemap : public Base {
public:
    explicit Tilemap(Context* context) : Base(context, 0) {}

    // Asks the tile tree to choose its tiles again at its next update.
    void refresh() { ++refreshRequests; }

    int refreshRequests = 0;
};

} // namespace Tulm
