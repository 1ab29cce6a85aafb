#pragma once

#include "Tulm/Scene/InteractableNode.h"

#include <math/vec3.h>

#include <cstdint>
#include <functional>

namespace Tulm {
class DrawList;
struct PickQuery;
template <typename T> struct PickRayT;
using PickRay = PickRayT<double>;
} // namespace Tulm

namespace Tulm::Studio::IntegrationUI {

class Layer;

// A pointer-driven editing mode (labeling, linking, the expansion's modes): a node under the main scene's root
// for the whole run. Its screen rectangle covers every view at the nearest depth, so while `enabled` answers
// true it takes, ahead of every other node, each pick of the kinds it accepts whose ray meets the ground plane
// of the view's camera. Switching tools needs no attach or detach. Main thread only.
class InteractionHandler : public Tulm::InteractableNode {
public:
    // The pick kinds the base takes: the pointer pick, all drag phases and taps (no focus, blur or long press).
    static constexpr uint32_t DefaultAcceptedKinds = 0x1F9F;

    explicit InteractionHandler(Tulm::Context* context);
    ~InteractionHandler() override;

    // Whether the mode is live now: `enabled`, false while it is empty.
    bool isLive() const;
    // Whether the handler may take picks now; the base answers `isLive`.
    virtual bool pick() const;
    // Whether the query's kinds share a bit with the kinds this handler takes.
    virtual bool accepts(const Tulm::PickQuery& query) const;
    // Live, ground point hit and kinds accepted: marks the query stopped at this handler and answers true.
    virtual bool hitTest(Tulm::PickQuery& query);

    bool pick(Tulm::PickQuery& query, const filament::math::mat4* box, float* distance) override;
    ScreenRect screenBounds(const filament::math::mat4& toScreen, const filament::math::mat4* box) const override;
    // Concrete handlers draw their previews here.
    void accept(Tulm::SceneVisitor& visitor, float dt) override {}

    // Where the ray meets the horizontal plane at the elevation of its screen's camera manipulator; false without
    // a manipulator that knows "elevation" or when the ray misses. The point's y is the elevation exactly.
    static bool groundPoint(const Tulm::PickRay& ray, filament::math::double3* out = nullptr);

protected:
    // Concrete handlers set it in their constructors; each predicate answers false while space is held.
    std::function<bool()> enabled;
    uint32_t acceptedKinds = DefaultAcceptedKinds;
};

// Whether the space key sits in any of the context's current key slots (pressed, held or released this frame):
// holding it suspends every mode.
bool IsSpaceKeyDown(const Tulm::Context* context);
// The modes' liveness rule: space up and the mode's tool current. The link mode also needs at least one selected
// object in the current project.
bool IsToolModeLive(const Tulm::Context* context, int32_t tool);
bool IsLinkModeLive(const Tulm::Context* context);
// The placing modes' pointer mark at a floor point, at a constant size on screen (smaller while `pressed`): a ring,
// a dot and three axis strokes in a lighter tint of the layer's colour, or a large red cross where no layer takes
// what the mode places.
void DrawModeCursor(Tulm::DrawList& list, const Layer* layer, const filament::math::double3& point, bool pressed);

} // namespace Tulm::Studio::IntegrationUI
