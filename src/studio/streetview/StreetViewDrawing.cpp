// The street view's per-frame update: markers drawn into every screen it serves, and the shot views' cameras.
#include "studio/streetview/StreetView.h"

#include "studio/streetview/StreetViewGeometry.h"
#include "studio/streetview/StreetViewObject.h"
#include "studio/streetview/detail/StreetViewInternal.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Draw/DrawList.h"
#include "Tulm/Draw/Offscreen.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/CameraMatrices.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/Screen.h"

#include <algorithm>
#include <cmath>

namespace Tulm::Studio {

using namespace filament::math;
using Style = Tulm::DrawListStyle;

namespace {

// Alpha sits in the top byte and the other three bytes pass through unchanged. The product is cut,
// not rounded: an alpha of 255 at factor 0.5 gives 127.
uint32_t scaledAlpha(uint32_t color, double factor) {
    const double a = std::clamp(double(color >> 24) * factor, 0.0, 255.0);
    return (color & 0x00FFFFFFu) | (uint32_t(a) << 24);
}

// Lifts each of the three low bytes by the same amount and keeps alpha. A byte of 100 becomes 184,
// and one of 200 stops at 255 rather than carrying into its neighbour.
uint32_t brightened(uint32_t color) {
    uint32_t out = color & 0xFF000000u;
    for (int k = 0; k < 3; ++k) {
        const double c = std::min(255.0, double((color >> (8 * k)) & 0xFFu) + 84.15);
        out |= uint32_t(c) << (8 * k);
    }
    return out;
}

// A zero-length vector comes back as zero, so degenerate outlines give no NaN axes.
double3 unit(const double3& v) {
    const double l = length(v);
    return l > 0.0 ? v / l : double3(0.0);
}

double3 transformPoint(const mat4& m, const double3& p) {
    const double4 q = m * double4(p, 1.0);
    return q.xyz / q.w;
}

// The arrow's triangles once in each winding, so the fill shows from both sides.
void addTwoSided(Tulm::DrawList& list, const StreetView::Object& shot) {
    const std::vector<double3>& v = shot.arrow.feature.vertices;
    const std::vector<uint32_t>& indices = shot.arrow.feature.indices;
    list.addTriangles(v.data(), v.size(), indices.data(), indices.size());
    std::vector<uint32_t> reversed(indices);
    // Swapping the last two corners turns triangle (0, 1, 2) into (0, 2, 1), the same face seen
    // from behind. The bound stops before an incomplete last triple.
    for (size_t k = 0; k + 2 < reversed.size(); k += 3) {
        std::swap(reversed[k + 1], reversed[k + 2]);
    }
    list.addTriangles(v.data(), v.size(), reversed.data(), reversed.size());
}

} // namespace

// The columns are the camera's right, up and back axes and its position, in the node's frame. Back
// is minus the arrow's direction because a camera looks down its own -z axis. With right (1, 0, 0)
// and forward (0, 1, 0), the cross product gives up (0, 0, 1). A shot without an outline gets the
// identity.
mat4 StreetView::Internal::shotCameraBasis(const Object& shot) {
    const double3* v = shot.outline();
    if (!v) {
        return mat4();
    }
    const double3 s = unit(v[1] - v[2]);
    const double3 f = shot.forward();
    const double3 o = shot.anchor();
    mat4 q;
    q[0] = double4(s, 0.0);
    q[1] = double4(cross(s, f), 0.0);
    q[2] = double4(-f, 0.0);
    q[3] = double4(o, 1.0);
    return q;
}

// Adds one pool entry per call, an empty one when the shot has no camera or there is no engine, so
// the pool's order keeps matching the order of the calls.
void StreetView::Internal::addShotView(const Object& shot) {
    if (!shot.hasCamera() || !owner->getContext() || !owner->getContext()->getEngine()) {
        shotViewPool.emplace_back();
        return;
    }
    shotViewPool.emplace_back(Tulm::Offscreen::create(owner->getContext(), nullptr, 0, shot.imageWidth,
                                                      shot.imageHeight, false, 0.0f, 0.0f, 0.0f, 0.0f));
}

// The shot must have a camera, since its focal lengths are divisors in `shotFrustum`. Sets both
// pose and projection; `updateShotCameras` later renews the pose alone.
void StreetView::Internal::setShotCamera(Tulm::Offscreen& view, const Object& shot) const {
    Tulm::Camera* camera = view.getCamera();
    if (!camera) {
        return;
    }
    camera->setModelMatrix(owner->getWorldTransform() * shotCameraBasis(shot));
    const StreetViewGeometry::ShotFrustum f = StreetViewGeometry::shotFrustum(
        shot.fx, shot.fy, shot.cx, shot.cy, double(shot.imageWidth), double(shot.imageHeight), nearPlane);
    camera->setCustomProjection(StreetViewGeometry::shotProjection(f, nearPlane, farPlane), nearPlane, farPlane);
}

// The node may have moved since the last frame, so each selected view's pose is rebuilt from the
// current world transform. The projection depends on the shot's intrinsics, not on the node, and
// is left as it is.
void StreetView::updateShotCameras() {
    Internal& in = *internal;
    const mat4 W = getWorldTransform();
    const size_t n = std::min(in.selection.shots.size(), in.selection.views.size());
    for (size_t i = 0; i < n; ++i) {
        Tulm::Offscreen* view = in.selection.views[i];
        if (view && view->getCamera()) {
            view->getCamera()->setModelMatrix(W * Internal::shotCameraBasis(*in.selection.shots[i]));
        }
    }
}

// Interaction is settled first, so a pending selection has been kept or rolled back before any
// marker is drawn. The usable screens are then gathered into passes, each is drawn, and the shot
// cameras follow.
void StreetView::update() {
    syncInteraction();
    Internal& in = *internal;
    in.passes.clear();
    for (Tulm::Screen* screen : screens) {
        Tulm::Scene* scene = screen && screen->isActive() ? screen->getScene() : nullptr;
        auto* list = scene ? static_cast<Tulm::DrawList*>(scene->getDrawList()) : nullptr;
        if (!list || !list->isActive() || !screen->getCamera()) {
            continue;
        }
        // Culled from one unit behind the eye, so markers right at the camera are not lost.
        mat4 model = screen->getCamera()->getModelMatrix();
        // Column 2 is the camera's backward axis, so adding it to the position moves the eye back
        // by one unit.
        model[3] = double4(model[3].xyz + model[2].xyz, 1.0);
        Internal::ScreenPass pass;
        pass.drawList = list;
        pass.screen = screen;
        pass.frustum.setMatrix(screen->getCamera()->getProjection() * Tulm::viewFromModel(model));
        pass.pixelScale = screen->pixelScale;
        in.passes.push_back(pass);
    }
    // The callback edits a copy, so its changes last for this frame and do not pile up in the
    // stored base style. Tag -1 stands for no tag.
    Style base = in.baseStyle;
    if (styleCallback) {
        styleCallback(-1, base);
    }
    for (Internal::ScreenPass& pass : in.passes) {
        Tulm::DrawList& list = *pass.drawList;
        const size_t pushed = size_t(list.pushStyles(base));
        // Camera-relative world drawing for this screen: pixel scale, the translation by minus the camera
        // position, world space domain and text mode.
        const bool attached = list.attachScreen(pass.screen);
        drawScreen(list, pass.frustum, *pass.screen);
        if (attached) {
            list.detachScreen();
        }
        list.popStyle(pushed);
    }
    updateShotCameras();
    Tulm::InteractableNode::update();
    // Cleared after the base class's update, which therefore still runs with this frame's hover
    // bits.
    flags &= ~Tulm::InteractableNode::HOVER_STATES;
}

// The previous tag is stacked even when nothing changes, so every push has its pop. Colours are
// pushed only on a change: going from -1 to 5 stacks -1 and pushes four colours, while -1 to -1
// pushes none. All four slots take the point colour.
void StreetView::pushTagStyle(int tag) {
    InteractionState::DrawContext& d = internal->interaction.draw;
    d.tagStack.push_back(d.currentTag);
    if (tag == d.currentTag) {
        return;
    }
    d.currentTag = tag;
    if (styleCallback) {
        styleCallback(tag, d.style);
    }
    const uint32_t c = d.style.getColor(Style::POINT_COLOR);
    for (int slot : {Style::POINT_COLOR, Style::POINT_BORDER_COLOR, Style::FILL_COLOR, Style::LINE_COLOR}) {
        d.drawList->pushStyleColor(slot, c);
    }
}

// Mirrors `pushTagStyle`: the four colours come off only if the tag differs from the one below it.
// The callback runs again for the earlier tag to bring the context's own style back.
void StreetView::popTagStyle() {
    InteractionState::DrawContext& d = internal->interaction.draw;
    if (d.tagStack.empty()) {
        return;
    }
    const int32_t previous = d.tagStack.back();
    d.tagStack.pop_back();
    if (previous == d.currentTag) {
        return;
    }
    d.currentTag = previous;
    if (styleCallback) {
        styleCallback(previous, d.style);
    }
    // Must equal the number of slots pushed in `pushTagStyle`, or the draw list's style stack goes
    // out of step.
    d.drawList->popStyle(4);
}

// Style pushes nest here: two floats, the tag's colours, then three dimmed colours, popped in
// reverse. The draw context is filled anew for each screen, because `drawShot` and the tag methods
// read it instead of taking arguments.
void StreetView::drawScreen(Tulm::DrawList& list, const Tulm::Impl::Frustum& frustum, Tulm::Screen& screen) {
    Internal& in = *internal;
    InteractionState& s = in.interaction;
    InteractionState::DrawContext& d = s.draw;
    d.drawList = &list;
    d.ray.setCamera(&screen);
    d.frustum = frustum;
    d.style = list.style();
    d.currentTag = -1;
    d.tagStack.clear();

    // Both tag and style state are read per screen. `tagCallback` must be set by now, as calling
    // an empty `std::function` throws.
    const int tag = tagCallback(this);
    const bool active = s.activeTag == -1 || s.activeTag == tag;
    list.pushStyleFloat(Style::POINT_SIZE, 3.0f);
    list.pushStyleFloat(Style::LINE_WIDTH, 0.5f);
    pushTagStyle(tag);
    // Runs after the tag's colours are pushed, so those are what fade: alpha 200 becomes 50. The
    // fill slot needs no entry, since `drawShot` derives a selected shot's fill from the point
    // colour, here giving 25.
    if (!active) {
        // Another layer is being edited: this node's markers step back.
        for (int slot : {Style::POINT_COLOR, Style::POINT_BORDER_COLOR, Style::LINE_COLOR}) {
            list.pushStyleColor(slot, scaledAlpha(list.style().getColor(slot), 0.25));
        }
    }
    const mat4 W = getWorldTransform();
    for (Object* shot : in.allShots) {
        const Placement placement = placeMarker(*shot, d.ray.view, d.ray.projection);
        if (placement.scale <= 0.0) {
            continue;
        }
        // Done before the height and view tests, so a shot they skip still has its pick shapes
        // brought up to date.
        placePickShapes(*shot, W * placement.marker);
        if (!placement.inHeightRange ||
            !d.frustum.intersectsBox(placement.worldCenter, placement.scale * shot->arrow.boundsHalfExtent)) {
            continue;
        }
        // `drawShot` pushes the marker matrix on top of this one, so vertices go through the
        // marker placement first and the node's transform second.
        list.pushTransform(W, false);
        MarkerParams params;
        params.selected = (shot->flags & Object::SELECTED) != 0;
        params.hovered = (shot->flags & Object::HOVERED) != 0;
        params.fillAlpha = 0.5;
        params.markerMatrix = placement.marker;
        drawShot(*shot, params);
        list.popTransform(1);
    }
    if (!active) {
        list.popStyle(3);
    }
    popTagStyle();
    list.popStyle(2);
}

// The fill goes down first, then the preview, then the outline. Hover colours are pushed after the
// fill and so brighten the outline only.
void StreetView::drawShot(Object& shot, const MarkerParams& params) {
    InteractionState::DrawContext& d = internal->interaction.draw;
    Tulm::DrawList& list = *d.drawList;
    const double3* v = shot.outline();
    if (!v) {
        return;
    }
    list.pushTransform(params.markerMatrix, false);
    if (params.selected) {
        list.pushStyleColor(Style::FILL_COLOR, scaledAlpha(list.style().getColor(Style::POINT_COLOR), params.fillAlpha));
        addTwoSided(list, shot);
        list.popStyle(1);
    }
    if (params.hovered) {
        // Loads the image on first hover. The texture can still be null afterwards, when the read
        // or the upload's preparation fails, and then only the brighter outline shows.
        shot.prepareTexture();
        if (shot.texture && shot.imageWidth > 0 && shot.imageHeight > 0) {
            // The preview hangs beyond the tip, on the side away from the arrow, 0.3 wide in device units and
            // in the image's aspect on screen.
            const mat4 wm = getWorldTransform() * params.markerMatrix;
            const double3 u = shot.forward();
            const double3 o = shot.anchor();
            // B lies two units ahead of the anchor, A at the tip. Both are projected to device
            // units so that `previewOrigin` can compare them on screen.
            const double3 B = transformPoint(d.ray.projectionView, transformPoint(wm, o + 2.0 * u));
            const double3 A = transformPoint(d.ray.projectionView, transformPoint(wm, shot.tip()));
            const double viewportRatio = std::abs(d.ray.viewport[0][0]) / std::abs(d.ray.viewport[1][1]);
            // In a 1600 x 800 viewport the ratio is 2, so a 2:1 image gets h = 0.3 * 2 / 2 = 0.3.
            // That is 240 by 120 pixels, again 2:1.
            const double h = 0.3 * viewportRatio / (double(shot.imageWidth) / double(shot.imageHeight));
            const float2 origin = StreetViewGeometry::previewOrigin(A.xy, B.xy, 0.3, h);
            list.addImage(shot.texture, true, origin, float2(0.3f, 0.0f), float2(0.0f, float(h)), float4(1.0f),
                          float4(0.0f, 0.0f, 1.0f, 1.0f));
        }
        for (int slot : {Style::POINT_COLOR, Style::POINT_BORDER_COLOR, Style::LINE_COLOR}) {
            list.pushStyleColor(slot, brightened(list.style().getColor(slot)));
        }
    }
    list.addPolyline(v, Object::ARROW_VERTICES, true);
    if (params.hovered) {
        list.popStyle(3);
    }
    list.popTransform(1);
}

} // namespace Tulm::Studio
