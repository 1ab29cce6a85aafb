#pragma once

#include <math/mat4.h>
#include <math/vec2.h>
#include <math/vec3.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace Tulm {
class Context;
class DrawList;
class Screen;
} // namespace Tulm

namespace Tulm::Studio::IntegrationUI {

class Layer;
class Project;

// Where an asset being dragged in from the asset window would land; `view` -1 while nothing is dragged. Filled by
// the drop target over the central area.
struct AssetDropRecord {
    static AssetDropRecord& instance();

    int32_t view = -1;
    Layer* layer = nullptr;
    filament::math::double3 point{0.0};
};

// What the overlays draw, one call per mark: the draw list in the program, a recorder in tests. Colours are packed
// RGBA8 (red in the lowest byte); pixel positions count from the view's bottom-left corner.
class OverlaySink {
public:
    virtual ~OverlaySink() = default;
    // World-space marks go between these two.
    virtual void beginWorld() {}
    virtual void endWorld() {}
    // An oriented box outline (columns: half axes, then the centre) of line width 0.5.
    virtual void box(const filament::math::mat4& box, uint32_t color) = 0;
    // Outlines of `count` boxes of one colour, as many `box` calls would draw them.
    virtual void boxes(const filament::math::mat4* boxes, size_t count, uint32_t color);
    // The asset drop marker around a ground point.
    virtual void dropMarker(const filament::math::double3& point, uint32_t color) = 0;
    // Text at a pixel position, `anchor` 0..8 from top-left to bottom-right, with a black outline of width 1;
    // answers the text's width in pixels.
    virtual float text(const std::string& text, const filament::math::double2& at, float size, uint32_t color,
                       int32_t anchor) = 0;
    // A line across the whole view at pixel height `y`.
    virtual void band(double y, uint32_t color, float width) = 0;
};

// What one view's overlays are drawn from.
struct ViewOverlayContext {
    Project* project = nullptr;
    Tulm::Screen* screen = nullptr;
    int32_t view = 0; // 0 perspective, 1 top, 2 front, 3 right
    // The pointer in window pixels when it is inside this view.
    bool pointerInside = false;
    filament::math::double2 pointer{0.0};
    bool measure = false; // "helper.measure"
};

// The view names, drawn as they are in every language.
const char* ViewName(int32_t view);

// One view's overlays in order: selection boxes and the drop marker in world space, then the view's name with the
// current stage and layer, the stage bands (front and right views) and the measure read-out.
void RenderViewOverlays(const ViewOverlayContext& context, OverlaySink& sink);

// The per-view draw callback: the overlays of the main screen's view the draw list draws for, from the
// GlobalContext's project and flags, into that draw list.
void DrawViewOverlays(Tulm::Context* context, Tulm::Screen* screen, Tulm::DrawList* list);

// Draws into a draw list attached to `screen`.
class DrawListOverlaySink : public OverlaySink {
public:
    DrawListOverlaySink(Tulm::DrawList& list, Tulm::Screen& screen);
    void beginWorld() override;
    void endWorld() override;
    void box(const filament::math::mat4& box, uint32_t color) override;
    void boxes(const filament::math::mat4* boxes, size_t count, uint32_t color) override;
    void dropMarker(const filament::math::double3& point, uint32_t color) override;
    float text(const std::string& text, const filament::math::double2& at, float size, uint32_t color,
               int32_t anchor) override;
    void band(double y, uint32_t color, float width) override;

private:
    Tulm::DrawList& list;
    Tulm::Screen& screen;
    filament::math::double3 cameraPosition{0.0};
    uint64_t worldStyles = 0;
    bool attached = false;
    int32_t savedDomain = 0;
};

} // namespace Tulm::Studio::IntegrationUI
