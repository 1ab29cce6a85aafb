#pragma once

#include "studio/streetview/StreetView.h"

#include "Tulm/Draw/DrawListStyle.h"
#include "Tulm/Draw/Frustum.h"
#include "Tulm/Scene/PickRay.h"

#include <math/mat4.h>
#include <math/vec3.h>

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace Tulm::Studio {

// What one pick record applies to its target while the target is alive: 0x80000 for hovering, 0x100000 for tapping.
struct StreetView::PickRecord {
    explicit PickRecord(uint32_t bits) : bits(bits) {}
    // Forgets the target; the bits it set on the old target stay until the next sync.
    void reset() {
        target = nullptr;
        hit = false;
        hitPoint = filament::math::double3(0.0);
    }

    Object* target = nullptr;
    uint32_t bits = 0;
    bool hit = false;
    filament::math::double3 hitPoint{0.0};
};

struct StreetView::MarkerParams {
    bool selected = false;
    bool hovered = false;
    double fillAlpha = 0.5;
    filament::math::mat4 markerMatrix;
};

// The picking and drawing state of one update and of the picks between two updates.
struct StreetView::InteractionState {
    // What is drawn into while one screen is drawn.
    struct DrawContext {
        Tulm::DrawList* drawList = nullptr;
        Tulm::PickRay ray;
        Tulm::Impl::Frustum frustum;
        Tulm::DrawListStyle style;
        int32_t currentTag = -1;
        std::vector<int32_t> tagStack;
    };

    SelectionLists pending;
    PickRecord hoverCopy{Object::HOVERED};
    PickRecord tapCopy{Object::TAPPED};
    int32_t activeTag = -1;
    DrawContext draw;
    bool selectionDirty = false;
    bool hoverChanged = false;
    bool tapChanged = false;
};

// The textures alive for the node's shots, least recently read first. It never releases a selected shot's texture:
// when every cached shot is selected it grows instead.
struct StreetViewImageCache {
    std::list<StreetView::Object*> shots;
    size_t capacity = 8;

    size_t size() const { return shots.size(); }
    void touch(StreetView::Object& shot);
};

// Everything a loaded capture brings, replaced whole by a reset.
struct StreetView::Internal {
    // One screen drawn in an update.
    struct ScreenPass {
        Tulm::DrawList* drawList = nullptr;
        Tulm::Screen* screen = nullptr;
        Tulm::Impl::Frustum frustum;
        double pixelScale = 1.0;
    };

    explicit Internal(StreetView* owner);
    ~Internal();
    Internal(const Internal&) = delete;
    Internal& operator=(const Internal&) = delete;

    // A view of the shot's image size for the next position of the pool; null for a shot without a camera.
    void addShotView(const Object& shot);
    void setShotCamera(Tulm::Offscreen& view, const Object& shot) const;
    // The camera of a shot view: at the arrow's anchor, looking along it, with the arrow's right as its x axis.
    static filament::math::mat4 shotCameraBasis(const Object& shot);

    StreetView* owner;
    std::vector<Object*> allShots;
    std::vector<ScreenPass> passes;
    SelectionLists selection;
    PickRecord hoverRecord{Object::HOVERED};
    PickRecord tapRecord{Object::TAPPED};
    Tulm::DrawListStyle baseStyle;
    InteractionState interaction;
    std::unique_ptr<CaptureReader> captureReader;
    StreetViewImageCache imageCache;
    bool loaded = false;
    // The last load refused the file before reading it (its check failed).
    bool refused = false;
    std::vector<std::unique_ptr<Tulm::Offscreen>> shotViewPool;
    size_t usedShotViews = 0;
    double nearPlane = 0.01;
    double farPlane = 100.0;
};

} // namespace Tulm::Studio
