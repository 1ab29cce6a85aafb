// The follower rule of a gizmo drag and its one history entry.
#include "studio/editing/GizmoDragState.h"

#include "studio/widgets/TransformParts.h"
#include "studio/commands/CommandItemTransform.h"
#include "studio/commands/CommandManager.h"
#include "studio/document/Item.h"
#include "studio/document/Selection.h"

#include <cmath>

namespace Tulm::Studio {

using filament::math::double3;
using filament::math::double4;
using IntegrationUI::Item;

namespace {

// The rotation and scale of a matrix, without its translation.
GizmoDragState::mat4 withoutTranslation(const GizmoDragState::mat4& m) {
    GizmoDragState::mat4 out = m;
    // Matrices are stored by columns, so column 3 holds the translation.
    out[3] = double4(0.0, 0.0, 0.0, 1.0);
    return out;
}

// The rotation of a matrix as recorded by its decomposition.
GizmoDragState::mat4 rotationOf(const GizmoDragState::mat4& m) {
    IntegrationUI::TransformParts parts;
    IntegrationUI::TransformParts::fromMatrix(parts, m);
    // Zero translation and unit scale leave only the rotation when the matrix is put together
    // again.
    parts.translation[0] = parts.translation[1] = parts.translation[2] = 0.0;
    parts.scale[0] = parts.scale[1] = parts.scale[2] = 1.0;
    return IntegrationUI::TransformParts::toMatrix(parts);
}

// Rejects only determinants that are practically zero: a uniform scale of 0.001 gives 1e-9 and
// still passes.
bool invertible(const GizmoDragState::mat4& m) { return std::abs(det(m)) > 1e-300; }

} // namespace

GizmoDragState& GizmoDragState::instance() {
    static GizmoDragState state;
    return state;
}

// Takes the snapshot that the rest of the drag is computed from, replacing the previous drag's
// list. Objects that are not items or have no place are left out; the target is listed too if it
// is selected.
void GizmoDragState::begin(Item* target, const mat4& world, const IntegrationUI::Selection& selection) {
    targetItem = target;
    targetWorld = world;
    targetRotation = rotationOf(world);
    list.clear();
    for (IntegrationUI::Identifiable* object : selection.selected()) {
        Item* item = object ? object->asItem() : nullptr;
        if (!item || !object->isLocatable()) {
            continue;
        }
        Follower follower;
        follower.item = item;
        follower.world = item->getWorldTransform();
        follower.local = item->getTransform();
        follower.parts = withoutTranslation(follower.world);
        follower.translation = follower.world[3].xyz;
        list.push_back(follower);
    }
}

GizmoDragState::mat4 GizmoDragState::followerWorld(const Follower& f, const mat4& M, int32_t mode,
                                                   int32_t pivot) const {
    // Pivot 0 applies the change in each follower's own frame. In mode 1 it is first rewritten
    // relative to the target: with an unrotated target at x = 10, a move by 5 in x stays a move by
    // 5, and a follower turned by 90 degrees makes it along its own turned x axis. A target that
    // cannot be inverted leaves followers in place.
    if (pivot == 0) {
        if (mode == 1) {
            return invertible(targetWorld) ? f.world * inverse(targetWorld) * M * targetWorld : f.world;
        }
        // Other modes use the target's rotation alone, whose transpose is its inverse, so target
        // position and scale have no influence.
        return f.world * transpose(targetRotation) * M * targetRotation;
    }
    if (mode == 1) {
        return M * f.world;
    }
    // The change acts on rotation and scale only; the starting position is put back, so the
    // follower turns or scales on the spot.
    mat4 out = M * f.parts;
    out[3] = double4(f.translation, 1.0);
    return out;
}

GizmoDragState::mat4 GizmoDragState::followerLocal(const Follower& f, const mat4& M, int32_t mode,
                                                   int32_t pivot) const {
    const mat4 world = followerWorld(f, M, mode, pivot);
    // The parent's matrix is world times local inverse; it stays as it was.
    if (!invertible(f.world)) {
        return f.local;
    }
    // With parent = world * inverse(local), the parent's inverse is local * inverse(world);
    // multiplied by the new world matrix it gives the new local one.
    return f.local * inverse(f.world) * world;
}

// `M` is the total change since the start, applied to the snapshot and not to the current
// transforms, so repeated calls do not add up. The target is skipped because the gizmo moves it.
void GizmoDragState::change(const mat4& M, int32_t mode, int32_t pivot) {
    for (const Follower& f : list) {
        if (f.item != targetItem) {
            f.item->setTransform(followerLocal(f, M, mode, pivot));
        }
    }
}

void GizmoDragState::end(CommandManager& manager, const mat4& targetLocal, const mat4& M, int32_t mode,
                         int32_t pivot) {
    if (list.empty()) {
        return;
    }
    CommandGroup group(manager, nullptr, nullptr);
    for (const Follower& f : list) {
        // The snapshot's local matrix is the undo state. `M`, mode and pivot must match the last
        // change call, or followers would jump when the command is applied.
        const mat4 after = f.item == targetItem ? targetLocal : followerLocal(f, M, mode, pivot);
        manager.push<IntegrationUI::CommandItemTransform>(f.item, f.local, after);
    }
}

} // namespace Tulm::Studio
