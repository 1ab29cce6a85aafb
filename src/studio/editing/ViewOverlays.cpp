/*
 * Draws the marks laid over one of the main screen's views. DrawViewOverlays finds which view a
 * screen is, gathers project, pointer and flags into a ViewOverlayContext and hands it to
 * RenderViewOverlays, which chooses the marks and their order. The helpers work out positions,
 * colours and texts and pass them to an OverlaySink; DrawListOverlaySink turns them into draw list
 * calls. World marks go between beginWorld and endWorld, which change the list's space and styles
 * and put them back; the label, bands and read-out follow in pixels.
 */
#include "studio/editing/ViewOverlays.h"

#include "studio/core/GlobalContext.h"
#include "studio/editing/MeasureHelperSettings.h"
#include "studio/editing/PickRayPlane.h"
#include "studio/editing/SelectionBoxes.h"
#include "studio/editing/StageAction.h"
#include "studio/document/ColorRGBA8.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/Stage.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/TextTable.h"
#include "Tulm/Draw/DrawList.h"
#include "Tulm/Input/InputHandler.h"
#include "Tulm/Input/InputManager.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/CameraManipulator.h"
#include "Tulm/Scene/PickRay.h"
#include "Tulm/Scene/Screen.h"
#include "Tulm/Text/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

using filament::math::double2;
using filament::math::double3;
using filament::math::double4;
using filament::math::float4;
using filament::math::mat4;
using Style = Tulm::DrawListStyle;

namespace {

constexpr uint32_t White = Style::rgba(255, 255, 255, 255);
constexpr uint32_t Black = Style::rgba(0, 0, 0, 255);
// Text anchors.
constexpr int32_t TopLeft = 0, MiddleRight = 5, BottomLeft = 6, BottomRight = 8;

// A null layer gives white, so callers can pass a lookup's result without testing it.
uint32_t layerColor(const Layer* layer) {
    return layer ? toRGBA8(layer->color.x, layer->color.y, layer->color.z) : White;
}

// Scales the alpha in the top byte and keeps the three colour bytes. The product is truncated:
// alpha 255 at factor 0.25 is 63.75 and becomes 63. The cap at 255 comes before the shift, so a
// factor above 1 cannot spill out of the byte.
uint32_t withAlpha(uint32_t color, float factor) {
    const auto alpha = uint32_t(float(color >> 24) * factor);
    return (color & 0x00FFFFFFu) | std::min(alpha, 255u) << 24;
}

void drawSelectionBoxes(const ViewOverlayContext& context, OverlaySink& sink) {
    SelectionBoxes& shared = SelectionBoxes::shared();
    Project& project = *context.project;
    // The shared boxes are brought up to date before the view's own are derived from them below. A
    // project without a context counts as frame 0.
    shared.refresh(project, context.view, project.context ? project.context->frameCount : 0);
    const Tulm::Camera& camera = *context.screen->getCamera();
    ViewSelectionBoxes scratch;
    ViewSelectionBoxes* view = ViewSelectionBoxes::ofView(context.view);
    // A view with no stored boxes works in the local scratch object, which lives until the loop
    // below has read its arrays.
    if (!view) {
        view = &scratch;
    }
    view->update(shared, context.screen, camera.getModelMatrix(), camera.getProjection());
    const mat4* boxes = view->boxes().data();
    // The runs cut the flat array into consecutive stretches of one colour, so the pointer moves
    // on by the run's count: runs of 3 and 2 draw boxes 0 to 2, then 3 and 4. The counts together
    // must not exceed the boxes held.
    for (const ViewSelectionBoxes::Run& run : view->runs()) {
        sink.boxes(boxes, run.count, run.color);
        boxes += run.count;
    }
}

void drawViewLabel(const ViewOverlayContext& context, OverlaySink& sink, double scale, double top) {
    // Pixel heights grow upwards, so the label is measured down from the top edge. With scale 2
    // and a top of 1000 it stands at (32, 968), and the second line at 968 - 38.5 = 929.5.
    const double2 at(16.0 * scale, top - 16.0 * scale);
    sink.text(ViewName(context.view), at, 11.0f, White, TopLeft);
    const Selection* selection = context.project ? &context.project->selection() : nullptr;
    const Stage* stage = selection ? selection->currentStage() : nullptr;
    const Layer* layer = selection ? selection->currentLayer() : nullptr;
    // Without a project both pointers are null, so the view's name stands alone.
    if (!stage || !layer) {
        return;
    }
    double2 pen(at.x, at.y - 1.75 * 11.0 * scale);
    char text[512];
    std::snprintf(text, sizeof(text), "%s / ", stage->name.c_str());
    // The pieces differ in colour and so need separate calls; the width the sink returns moves the
    // pen to where the next piece starts.
    pen.x += sink.text(text, pen, 9.0f, White, TopLeft);
    pen.x += sink.text(layer->name, pen, 9.0f, layerColor(layer), TopLeft);
    const int32_t kind = StageAction::DrawKind(stage);
    if (kind == DrawingKind::None) {
        return;
    }
    pen.x += sink.text(" + ", pen, 9.0f, White, TopLeft);
    // A drawing kind without a default layer shows the current text table's entry for "Any"
    // instead.
    if (const Layer* kindLayer = StageAction::DefaultLayer(stage, kind)) {
        sink.text(kindLayer->name, pen, 9.0f, layerColor(kindLayer), TopLeft);
    } else {
        sink.text(TextTable::lookup(TextTable::instance().current(), "Any"), pen, 9.0f, White, TopLeft);
    }
}

// Window height of a world height in the view, measured from its bottom edge, through the point the camera
// orbits (or looks from).
double projectedHeight(const Tulm::PickRay& ray, const Tulm::Screen& screen, double height) {
    double3 center = ray.cameraPosition;
    if (const Tulm::CameraManipulator* manipulator = screen.getCameraManipulator()) {
        manipulator->getParameter("center", center);
    }
    // The centre supplies x and z, because under perspective the projected height also depends on
    // depth. Dividing by w completes the projection, and subtracting the viewport's origin turns a
    // window height into a view height: 700 in a view starting at 400 gives 300.
    const double4 p = ray.windowFromWorld * double4(center.x, height, center.z, 1.0);
    return p.y / p.w - double(screen.viewport().y);
}

void drawStageBands(const ViewOverlayContext& context, OverlaySink& sink, double width) {
    Project& project = *context.project;
    const Stage* current = project.selection().currentStage();
    Tulm::PickRay ray;
    // The camera has to be set first: projectedHeight takes the window matrix and the camera
    // position from this ray.
    ray.setCamera(context.screen);
    auto draw = [&](const Stage* stage, bool isCurrent) {
        if (!stage->isVisible()) {
            return;
        }
        const double e = stage->elevation;
        // The clip range is relative to the stage's elevation: elevation 3 with a range of 0 to
        // 2.5 puts the lines at world heights 3 and 5.5.
        const double y0 = projectedHeight(ray, *context.screen, e + stage->clipRangeY.x);
        const double y1 = projectedHeight(ray, *context.screen, e + stage->clipRangeY.y);
        const uint32_t color =
            withAlpha(layerColor(stage->findLayerFor(ItemType::PointCloud)), isCurrent ? 1.0f : 0.25f);
        sink.band(y0, color, isCurrent ? 0.5f : 0.25f);
        sink.band(y1, color, isCurrent ? 0.5f : 0.25f);
        if (!isCurrent) {
            return;
        }
        char text[64];
        sink.text(stage->name, double2(32.0, y0), 10.0f, color, BottomLeft);
        sink.text(stage->name, double2(32.0, y1), 10.0f, color, BottomLeft);
        // The texts at the right end of the lines show signed offsets from the elevation, not
        // world heights: 2.5 prints as "+2.50".
        std::snprintf(text, sizeof(text), "%+.2f", double(stage->clipRangeY.x));
        sink.text(text, double2(width - 32.0, y0), 10.0f, color, BottomRight);
        std::snprintf(text, sizeof(text), "%+.2f", double(stage->clipRangeY.y));
        sink.text(text, double2(width - 32.0, y1), 10.0f, color, BottomRight);
        // The elevation is written halfway between the two lines, wherever it lies in the range; 3
        // prints as "+3.0000".
        std::snprintf(text, sizeof(text), "%+.4f", e);
        sink.text(text, double2(width - 32.0, (y0 + y1) / 2.0), 10.0f, color, MiddleRight);
    };
    // The current stage is held back and drawn last, so its marks come after those of stages it
    // may overlap.
    for (const Stage* stage : project.stages) {
        if (stage != current) {
            draw(stage, false);
        }
    }
    if (current) {
        draw(current, true);
    }
}

// Reads out the point where the ray through the pointer meets the ground plane y = 0. Nothing is
// drawn when there is no such point or the settings format it to an empty text.
void drawMeasure(const ViewOverlayContext& context, OverlaySink& sink) {
    const MeasureHelperSettings& settings = MeasureHelperSettings::instance();
    Tulm::PickRay ray;
    ray.set(context.screen, context.pointer.x, context.pointer.y);
    double3 hit;
    if (!IntersectPickRayWithPlane(ray, double3(0.0), double3(0.0, 1.0, 0.0), &hit)) {
        return;
    }
    const std::string text = settings.format(hit.x, hit.y, hit.z);
    if (text.empty()) {
        return;
    }
    const float4 viewport = context.screen->viewport();
    // The sink wants view pixels, so the viewport's origin comes off the window position: pointer
    // (900, 500) in a view at (800, 400) with offset (10, 10) gives (110, 110).
    const double2 at =
        context.pointer - double2(viewport.x, viewport.y) + double2(settings.labelOffset.x, settings.labelOffset.y);
    // The style setting serves as the text anchor, so it is held to the nine anchors 0 to 8; a
    // stored 12 acts as 8.
    sink.text(text, at, settings.fontSize, White, std::clamp(settings.style, 0, 8));
}

} // namespace

// Lets a sink implement just the single box. DrawListOverlaySink::box goes the other way and calls
// boxes, so that class must keep its own boxes: with this one the two would call each other
// without end.
void OverlaySink::boxes(const mat4* boxes, size_t count, uint32_t color) {
    for (size_t k = 0; k < count; ++k) {
        box(boxes[k], color);
    }
}

// One record for the whole program, created on the first call; what the drop target writes here is
// what RenderViewOverlays reads.
AssetDropRecord& AssetDropRecord::instance() {
    static AssetDropRecord record;
    return record;
}

// An index outside 0 to 3 gives "" rather than null, because the result is turned into a
// std::string.
const char* ViewName(int32_t view) {
    static const char* const names[4] = {"Perspective", "Top", "Front", "Right"};
    return view >= 0 && view < 4 ? names[view] : "";
}

void RenderViewOverlays(const ViewOverlayContext& context, OverlaySink& sink) {
    if (!context.screen) {
        return;
    }
    const float4 viewport = context.screen->viewport();
    const double scale = context.screen->pixelScale;
    if (context.project) {
        sink.beginWorld();
        drawSelectionBoxes(context, sink);
        const AssetDropRecord& drop = AssetDropRecord::instance();
        // The marker shows in the perspective or top view, in the one the drag is over, and needs
        // a layer to take its colour from.
        if (context.view <= 1 && drop.view == context.view && drop.layer) {
            sink.dropMarker(drop.point, offsetRGBA8(layerColor(drop.layer), 0.33f));
        }
        sink.endWorld();
    }
    drawViewLabel(context, sink, scale, viewport.w);
    if (!context.project) {
        return;
    }
    // In the front and right views a world height shows as a height on the screen, which is what
    // the horizontal bands rely on.
    if (context.view == 2 || context.view == 3) {
        drawStageBands(context, sink, viewport.z);
    }
    if (context.pointerInside && context.measure) {
        drawMeasure(context, sink);
    }
}

void DrawViewOverlays(Tulm::Context* context, Tulm::Screen* screen, Tulm::DrawList* list) {
    GlobalContext* global = GlobalContext::Instance();
    Tulm::Screen* main = global->mainScreen;
    if (!screen || !list || !main) {
        return;
    }
    ViewOverlayContext view;
    view.view = -1;
    const std::vector<Tulm::Screen*>& group = main->groupScreens();
    // A screen's place in the group is its view number. A screen that is not among the first four
    // has none, and nothing is drawn for it.
    for (size_t i = 0; i < group.size() && i < 4; ++i) {
        if (group[i] == screen) {
            view.view = int32_t(i);
        }
    }
    if (view.view < 0) {
        return;
    }
    view.project = global->project;
    view.screen = screen;
    const auto* input = static_cast<const Tulm::InputHandler*>(screen);
    view.pointerInside = (input->flags & Tulm::Screen::POINTER_INSIDE) != 0;
    // Without a context or an input manager the pointer keeps its default (0, 0).
    if (const Tulm::InputManager* manager = context ? context->getInputManager() : nullptr) {
        view.pointer = double2(manager->getState().position.x, manager->getState().position.y);
    }
    view.measure = global->GetFlag("helper.measure", false);
    DrawListOverlaySink sink(*list, *screen);
    RenderViewOverlays(view, sink);
}

DrawListOverlaySink::DrawListOverlaySink(Tulm::DrawList& list, Tulm::Screen& screen) : list(list), screen(screen) {}

// Saves what endWorld needs to undo the changes. There is one set of fields for this, so the pairs
// must not be nested.
void DrawListOverlaySink::beginWorld() {
    savedDomain = list.spaceDomain();
    list.setSpaceDomain(Tulm::DrawList::WORLD);
    // The attach alone makes positions camera-relative: a camera transform on top would move them twice.
    attached = list.attachScreen(&screen);
    // The pushes return how many styles they added; the sum lets endWorld remove them with one
    // pop.
    worldStyles = uint64_t(list.pushStyleInt(Style::SHAPE_FLAGS, Style::DRAW_OUTLINE)) +
                  uint64_t(list.pushStyleFloat(Style::LINE_WIDTH, 0.5f));
}

void DrawListOverlaySink::endWorld() {
    list.popStyle(worldStyles);
    // Detaching is tied to what attachScreen returned, so an attach that did not take place is not
    // undone.
    if (attached) {
        list.detachScreen();
    }
    worldStyles = 0;
    attached = false;
    list.setSpaceDomain(savedDomain);
}

void DrawListOverlaySink::box(const mat4& box, uint32_t color) {
    boxes(&box, 1, color);
}

void DrawListOverlaySink::boxes(const mat4* boxes, size_t count, uint32_t color) {
    // One push colours the whole run, where separate box calls would push and pop for every box.
    // The line width comes from beginWorld.
    const int pushed = list.pushStyleColor(Style::LINE_COLOR, color);
    for (size_t k = 0; k < count; ++k) {
        list.addOrientedBox(boxes[k]);
    }
    list.popStyle(size_t(pushed));
}

void DrawListOverlaySink::dropMarker(const double3& point, uint32_t color) {
    const int billboard = list.pushBillboard(point, 32.0);
    list.pushStyleColor(Style::LINE_COLOR, color);
    list.pushStyleColor(Style::POINT_COLOR, color);
    list.pushStyleFloat(Style::POINT_SIZE, 4.0f);
    list.addCircle(point, double3(0.0, 1.0, 0.0), 16, false, 0.5);
    list.addPoints(&point, 1);
    // Short crossing lines over the ground point: 4 units across, 8 up, in the billboard's frame.
    const double3 lines[6] = {point - double3(2.0, 0.0, 0.0),
                              point + double3(2.0, 0.0, 0.0),
                              point - double3(0.0, 0.0, 2.0),
                              point + double3(0.0, 0.0, 2.0),
                              point,
                              point + double3(0.0, 8.0, 0.0)};
    // The points are taken in pairs as three lines: 0-1 along x, 2-3 along z and 4-5 upwards.
    const uint32_t indices[6] = {0, 1, 2, 3, 4, 5};
    list.addLines(lines, 6, indices, 6);
    // This count matches the three style pushes above and has to change with them.
    list.popStyle(3);
    list.popTransform(size_t(billboard));
}

float DrawListOverlaySink::text(const std::string& text, const double2& at, float size, uint32_t color,
                                int32_t anchor) {
    Tulm::DrawList::Scope scope = list.scope();
    const int mode = list.textMode();
    list.setTextMode(Tulm::DrawList::PIXELS);
    // The pushed styles are counted in the scope instead of being popped here; the text mode is
    // not part of that count and is put back by hand below.
    scope.styles += list.pushStyleFloat(Style::TEXT_SIZE, size);
    scope.styles += list.pushStyleColor(Style::TEXT_COLOR, color);
    scope.styles += list.pushStyleFloat(Style::OUTLINE_WIDTH, 1.0f);
    scope.styles += list.pushStyleColor(Style::OUTLINE_COLOR, Black);
    scope.styles += list.pushStyleInt(Style::TEXT_ANCHOR, anchor);
    scope.styles += list.pushStyleInt(Style::TEXT_ALIGN, 0);
    Tulm::DrawList::TextBounds bounds;
    list.addText(text.data(), text.size(), double3(at.x, at.y, 0.0), &bounds);
    list.setTextMode(mode);
    // The bounds hold half the width, so 20 is returned as 40. drawViewLabel adds this result to
    // its pen.
    return float(2.0 * bounds.halfWidth);
}

void DrawListOverlaySink::band(double y, uint32_t color, float width) {
    Tulm::DrawList::Scope scope = list.scope();
    // Heights reach this method in view pixels, so the list must be in pixel space before the
    // line's ends, from 0 to the screen's width, are added.
    list.setSpaceDomain(Tulm::DrawList::PIXELS);
    scope.styles += list.pushStyleColor(Style::LINE_COLOR, color);
    scope.styles += list.pushStyleFloat(Style::LINE_WIDTH, width);
    const double3 ends[2] = {double3(0.0, y, 0.0), double3(double(screen.width()), y, 0.0)};
    list.addPolyline(ends, 2, false);
}

} // namespace Tulm::Studio::IntegrationUI
