#pragma once

#include <math/mat4.h>
#include <math/vec2.h>
#include <math/vec3.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Tulm {

class Context;
class Tile;
struct TilemapSourceData;

namespace Net {
class HttpCancel;
}

// Decides once a frame which web-map tiles cover the visible ground, keeps one `Tile` per selected cell, starts
// the loading of the tiles that have no image yet (at most eight at a time, nearest first, their downloads on the
// tree's eight worker threads) and gives the tilemap node the tiles that are ready to draw. Tiles are the cells
// of a quadtree over the source's web-mercator plane; the ground is the scene's plane y = 0, north towards -z.
// The selection runs again only in frames where the camera or the source changed; between them only the loading
// goes on. Tiles and upload commands are pooled and keep their engine objects for their next use.
//
// Main thread only, but for the fetch jobs on its workers.
class TileTree {
public:
    static constexpr size_t WorkerThreads = 8;
    static constexpr size_t MaxActiveCommands = 8;
    static constexpr size_t InitialTiles = 128;
    static constexpr size_t InitialCommands = 16;
    // 2·tan(22.5°): the width seen at distance d under a 45° field of view is d times this.
    static constexpr double ViewWidthPerDistance = 0.8284271247461902;

    // The frame's camera as the scene's visitor has it, copied: the record need not outlive the call.
    struct Camera {
        filament::math::double3 position{0.0};
        filament::math::mat4 relativeFromClip;   // clip space to camera-relative scene coordinates
        filament::math::mat4 windowFromRelative; // camera-relative scene coordinates to viewport pixels
        double distance = 0.0;                   // the manipulator's distance to its target; 0 when none
        bool changed = true;                     // view, projection, viewport or pixel scale changed

        // The record of a camera at `position` turned by `rotation` (its columns the camera's right, up and back
        // axes), with `projection` over a viewport of width x height pixels.
        static Camera make(const filament::math::double3& position, const filament::math::mat4& rotation,
                           const filament::math::mat4& projection, double width, double height, double distance);
    };

    // The view footprint of a frame: the convex polygon in which the camera's view volume meets the ground plane
    // y = 0, in the plane frame (x, v = -z) relative to the camera. A cell is visible when its rectangle overlaps
    // the footprint and either its visible part spans more than 24 pixels vertically or the camera stands nearly
    // above it. Computed once a frame, then asked for every cell; double precision throughout. A far corner at
    // infinity (the infinite far plane of the studio's projections) makes its edges rays, never NaN.
    class Footprint {
    public:
        static constexpr double MinimumPixels = 24.0;

        struct Line {
            double a = 0, b = 0, c = 0; // a·x + b·v + c >= 0 inside; (a, b) of unit length
        };

        void compute(const Camera& camera);
        // The cell's box in scene coordinates (only x and z count).
        bool isVisible(const filament::math::double3& centre, const filament::math::double3& halfExtents) const;

        const filament::math::double3& cameraPosition() const { return position; }
        const std::vector<filament::math::double3>& groundPoints() const { return ground; }
        // Counter-clockwise, the first point repeated at the end; empty when the view does not reach the ground.
        const std::vector<filament::math::double2>& polygon() const { return hull; }
        const std::vector<Line>& edgeLines() const { return lines; }

    private:
        bool computed = false;
        filament::math::mat4 windowFromRelative;
        filament::math::double3 position{0.0};
        std::vector<filament::math::double3> ground;
        std::vector<filament::math::double2> plane;
        std::vector<filament::math::double2> hull;
        std::vector<Line> lines;
    };

    template <typename T> class Pool; // TileTreePool.h
    class WorkerPool;                 // TileWorkerPool.h
    struct Internal;

    // Starts the eight workers; `source` may be null (nothing is selected until one is set).
    TileTree(Context* context, const TilemapSourceData* source);
    // Stops the workers (their downloads end at once), then destroys every tile and command.
    ~TileTree();
    TileTree(const TileTree&) = delete;
    TileTree& operator=(const TileTree&) = delete;

    // The record is not copied: it must outlive the tree or the next call.
    void setSource(const TilemapSourceData* record, bool force);
    const TilemapSourceData* getSource() const { return source; }
    // Every tile is released at the next update and the map selected and loaded again.
    void refresh() { reload = true; }
    // Whether the next update starts anew (set by a new source, a forced one and `refresh`).
    bool reloading() const { return reload; }
    // Clamped to [0, 1]; ready tiles take it at the next update, loading ones when they are attached.
    void setOpacity(float value);
    float opacity() const { return opacityValue; }

    void update(const Camera& camera);
    // The tiles ready to draw after the last update.
    const std::vector<Tile*>& drawList() const;
    // Hands a job to the workers; dropped once they stop.
    void enqueue(std::function<void()> job);
    // The switch the fetch jobs' downloads run under, thrown when the workers stop.
    Net::HttpCancel& cancel();

    Context* getContext() const { return context; }
    // The target level of the last selection (before `maxZoom` applies); -1 before the first one.
    int32_t getLevel() const { return level; }
    // min(level, maxZoom): the level tiles are selected at.
    int32_t effectiveLevel() const;
    const Footprint& footprint() const;
    size_t selectedCount() const;
    size_t loadListSize() const;
    size_t activeCommandCount() const;
    size_t tilePoolSize() const;

    // The target level for a camera `distance` from its target over a plane `width` wide: about eight tiles span
    // the width seen under a 45° field of view. A distance of 0 (or none) gives `maxZoom`; in between the result
    // lies in [-1, 30].
    static int32_t targetLevel(double width, double distance, int32_t maxZoom);

private:
    void releaseAll();

    Context* context;
    const TilemapSourceData* source = nullptr;
    std::unique_ptr<Internal> internals;
    int32_t level = -1;
    float opacityValue = 1.0f;
    bool opacityChanged = false;
    bool reload = true;
};

} // namespace Tulm
