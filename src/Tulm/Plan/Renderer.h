#pragma once

#include "Tulm/Draw/DrawListStyle.h"
#include "Tulm/Draw/Frustum.h"
#include "Tulm/Scene/PickRay.h"

#include <math/vec2.h>
#include <math/vec3.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace Tulm {
class DrawList;
}

namespace Tulm::Plan {

class GraphEdge;
class GraphNode;
class Label;
class Object;
class Plan;
class Shape;
struct SnapGeometry;
struct SnapResult;
struct ViewPass;

// Turns plan objects into draw-list primitives, one view at a time: the plan node hands it each view pass and
// the delegator's `draw` asks it for each shape, label, graph node and graph edge with a small options record,
// and for the overlay's halos, markers, guides, snap guides and marquee. It keeps the current view's camera,
// frustum and draw list (set by `begin`) and the base style the plan pushes around every view. The engine's
// implementation is `RendererImpl`; the editor colours objects by their layer. Main thread only.
class Renderer {
public:
    struct Options {
        bool fill = false;
        // Set by the editor for shapes and edges; outlines are always drawn.
        bool outline = false;
        bool points = false;
        // Drawn 2 pixels smaller (the dragged object).
        bool pressed = false;
        bool framed = false;
        // Colours brightened by 0.33.
        bool highlight = false;
        // A shape's box; for a label: drawn at its anchor.
        bool box = false;
        // Shapes: the fill's alpha factor.
        float fillAlpha = 1.0f;
        // Edges: 0 or 1 draws the direction arrow (1 turned by pi), 2 none.
        int32_t arrow = 2;
        // Labels: the object the label hangs from, or null.
        Object* anchor = nullptr;
    };
    struct HaloOptions {
        bool lines = false;
        bool points = false;
        float width = 0.0f;
        float shade = 0.0f;
        float alpha = 1.0f;
    };
    struct MarkerOptions {
        bool pressed = false;
        float shade = 0.0f;
        float scale = 1.0f;
    };
    struct GuideOptions {
        static constexpr int32_t LINE = 0x1;
        static constexpr int32_t SOLID = 0x2;
        static constexpr int32_t HALF_ALPHA = 0x4;
        static constexpr int32_t CROSSING = 0x8;
        static constexpr int32_t CROSSING_SOLID = 0x10;
        static constexpr int32_t CROSSING_HALF_ALPHA = 0x20;
        int32_t flags = 0;
        float underlayAlpha = 0.0f;
        float lineAlpha = 0.0f;
    };

    explicit Renderer(Plan* plan);
    virtual ~Renderer();

    // Called once per view and frame, after the plan pushed `style` and attached the view's screen.
    virtual void begin(const ViewPass& pass) = 0;
    // Once per frame after every view was drawn.
    virtual void end() = 0;
    // A null draw list means `drawList`.
    virtual void drawShape(Shape& shape, const Options& options, DrawList* list = nullptr) = 0;
    virtual void drawLabel(Label& label, const Options& options, DrawList* list = nullptr) = 0;
    virtual void drawNode(GraphNode& node, const Options& options, DrawList* list = nullptr) = 0;
    virtual void drawEdge(GraphEdge& edge, const Options& options, DrawList* list = nullptr) = 0;
    virtual void drawHalo(const filament::math::double3* points, size_t count, const HaloOptions& options,
                          DrawList* list = nullptr) = 0;
    virtual void drawMarker(const filament::math::double3& point, const MarkerOptions& options,
                            DrawList* list = nullptr) = 0;
    virtual void drawGuide(const filament::math::double3& point, const filament::math::double3& direction,
                           const GuideOptions& options, DrawList* list = nullptr) = 0;
    virtual void drawSnapGuides(const SnapGeometry& geometry, const SnapResult& snap) = 0;
    virtual void drawMarquee(const filament::math::double2& a, const filament::math::double2& b,
                             DrawList* list = nullptr) = 0;
    // Point and line sizes; each answers how many style values it pushed or popped.
    virtual int pushSmall() = 0;
    virtual int popSmall() = 0;
    virtual int pushMedium() = 0;
    virtual int popMedium() = 0;
    virtual int pushLarge() = 0;
    virtual int popLarge() = 0;
    // The style an object is drawn with; every push is paired with one pop around the object.
    virtual int pushObjectStyle(const Object& object) = 0;
    virtual int popObjectStyle() = 0;

    Plan* plan;
    DrawList* drawList = nullptr;
    // The current view's camera: eye position, axes, projections and their inverses.
    PickRay ray;
    Impl::Frustum frustum;
    std::string emptyText = "(empty)";
    DrawListStyle style;
};

} // namespace Tulm::Plan
