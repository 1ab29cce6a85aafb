#pragma once

#include <math/vec3.h>

#include <memory>
#include <string>

namespace Tulm {
class TilemapSource;
namespace Coord {
struct CRS;
class CRSTransformer;
} // namespace Coord
} // namespace Tulm

namespace Tulm::Studio {

class GlobalContext;

namespace IntegrationUI {
class Project;
}

// The map under the scene follows the editor: once a frame, and only once the map view has been switched on, it
// hands the tilemap node the current base map whenever that source, the project's CRS or its origin changed. With
// a CRS the node gets the level-13 cell of the origin as its prefix (only that cell's tiles show) and a conversion
// of map positions into the scene through the project's transformer; without one the map lies in web-mercator
// metres. Style documents load off the main thread; a source that cannot be loaded is told once in a toast.
//
// Main thread only.
class TilemapSync {
public:
    static TilemapSync& instance();

    void update(GlobalContext& global);
    // The transformer from the project's CRS to longitude and latitude (EPSG:4326), null without a CRS.
    const Coord::CRSTransformer* transformer() const { return toMap.get(); }
    // Back to the state before the first frame (for tests).
    void reset();

private:
    TilemapSync();
    ~TilemapSync();
    void handOver(GlobalContext& global);

    const IntegrationUI::Project* project = nullptr;
    const TilemapSource* source = nullptr;
    bool sourceReady = false;
    const Coord::CRS* tileCRS = nullptr;
    const Coord::CRS* projectCRS = nullptr;
    filament::math::double3 origin{0.0};
    std::unique_ptr<Coord::CRSTransformer> toMap;
    bool started = false;
    bool shown = false;
    std::string told; // the failure last told in a toast
};

// The start-up step: the map-tile node, hidden, under the main scene's root, and the step above run after input
// every frame; the base maps are read from the map-style server of `MapServerSettings`.
void InitializeTilemap(GlobalContext& global);

} // namespace Tulm::Studio
