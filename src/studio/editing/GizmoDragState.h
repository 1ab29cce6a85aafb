#pragma once

#include <math/mat4.h>

#include <cstdint>
#include <vector>

namespace Tulm::Studio {

class CommandManager;

namespace IntegrationUI {
class Item;
class Selection;
} // namespace IntegrationUI

// One gizmo drag over the whole selection: the target the gizmo moves itself and every other selected item
// following it, by the follower rule of the gizmo's mode and pivot setting. The end of a drag is one undo group of
// one transform command per selected item, so the whole drag undoes in one step. Main thread only; one drag at a
// time.
class GizmoDragState {
public:
    using mat4 = filament::math::mat4;

    struct Follower {
        IntegrationUI::Item* item = nullptr;
        mat4 world;
        mat4 local;
        // The rotation and scale of `world`, and its translation.
        mat4 parts;
        filament::math::double3 translation{0.0};
    };

    static GizmoDragState& instance();

    // Remembers the target and the selection's items as they are at the start.
    void begin(IntegrationUI::Item* target, const mat4& targetWorld, const IntegrationUI::Selection& selection);
    // `change` is the matrix of the gizmo's translation-rotation-scale record; `pivot` 0, 1 or 2.
    void change(const mat4& change, int32_t mode, int32_t pivot);
    // The target's own transform goes to `targetLocal`. Nothing is issued without followers.
    void end(CommandManager& manager, const mat4& targetLocal, const mat4& change, int32_t mode, int32_t pivot);

    // A follower's new world matrix.
    mat4 followerWorld(const Follower& follower, const mat4& change, int32_t mode, int32_t pivot) const;
    // The same as the follower's own (local) transform, its parent left where it was.
    mat4 followerLocal(const Follower& follower, const mat4& change, int32_t mode, int32_t pivot) const;

    const std::vector<Follower>& followers() const { return list; }
    IntegrationUI::Item* target() const { return targetItem; }

private:
    IntegrationUI::Item* targetItem = nullptr;
    mat4 targetWorld;
    mat4 targetRotation;
    std::vector<Follower> list;
};

} // namespace Tulm::Studio
