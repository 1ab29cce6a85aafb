#pragma once

#include "Tulm/Plan/Renderer.h"

namespace Tulm::Plan {

// The engine's renderer: every operation of `Renderer`, in the plan's own look (white objects, halos and guides
// in batches 2 and 3 over the scene). The editor's renderer derives from it. Main thread only.
class RendererImpl : public Renderer {
public:
    using Renderer::Renderer;

    // Takes the view's camera, frustum and scene draw list.
    void begin(const ViewPass& pass) override;
    void end() override {}
    void drawShape(Shape& shape, const Options& options, DrawList* list = nullptr) override;
    // Writes the label's text box (pixels around its point) as it draws the text.
    void drawLabel(Label& label, const Options& options, DrawList* list = nullptr) override;
    void drawNode(GraphNode& node, const Options& options, DrawList* list = nullptr) override;
    void drawEdge(GraphEdge& edge, const Options& options, DrawList* list = nullptr) override;
    // A wide light underlay (batch 2) with the darker primitives on top (batch 3).
    void drawHalo(const filament::math::double3* points, size_t count, const HaloOptions& options,
                  DrawList* list = nullptr) override;
    // A filled dot inside a ring of twice its size.
    void drawMarker(const filament::math::double3& point, const MarkerOptions& options,
                    DrawList* list = nullptr) override;
    // A line through the point, clipped to the view, with an optional crossing line; dark underlay, light line.
    void drawGuide(const filament::math::double3& point, const filament::math::double3& direction,
                   const GuideOptions& options, DrawList* list = nullptr) override;
    void drawSnapGuides(const SnapGeometry& geometry, const SnapResult& snap) override;
    // The rubber band between two pixel positions.
    void drawMarquee(const filament::math::double2& a, const filament::math::double2& b,
                     DrawList* list = nullptr) override;
    int pushSmall() override;
    int popSmall() override;
    int pushMedium() override;
    int popMedium() override;
    int pushLarge() override;
    int popLarge() override;
    int pushObjectStyle(const Object&) override { return 0; }
    int popObjectStyle() override { return 0; }

protected:
    // The given list, else the current view's.
    DrawList* target(DrawList* list) const { return list ? list : drawList; }
    int pushSizes(float pointSize, float lineWidth);
    int popSizes();
};

} // namespace Tulm::Plan
