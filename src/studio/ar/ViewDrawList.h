#pragma once

#include <math/vec3.h>

#include <cstdint>

namespace Tulm {
class DrawList;
class SceneVisitor;
} // namespace Tulm

namespace Tulm::Studio::IntegrationUI {

// The draw list of the view a scene visit draws, attached to the view's screen while this lives: positions are
// world positions made camera-relative, labels and billboards keep their pixel sizes. Null when the visit has no
// draw list or no screen. Everything pushed while attached must be popped before this goes.
class ViewDrawList {
public:
    explicit ViewDrawList(Tulm::SceneVisitor* visitor);
    ~ViewDrawList();
    ViewDrawList(const ViewDrawList&) = delete;
    ViewDrawList& operator=(const ViewDrawList&) = delete;

    Tulm::DrawList* get() const { return list; }
    explicit operator bool() const { return list != nullptr; }
    Tulm::DrawList* operator->() const { return list; }

private:
    Tulm::DrawList* list = nullptr;
};

// One icon of the icon font ("::remixicon") as a label at a world position, `size` points high.
void addIconMark(Tulm::DrawList& list, const char* icon, const filament::math::double3& at, float size,
                 uint32_t color);

} // namespace Tulm::Studio::IntegrationUI
