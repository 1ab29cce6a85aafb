/*
 * Supplies the shared behaviour for camera focus, pointer picking and the link mode's mark, built
 * on virtual queries such as position, centre, node and plan object. Focusing sends elevation,
 * centre and, where a box is known, an extent to one process-wide camera, then applies them
 * together. Picking turns the mode into test bits, tries the position mark and node box first, and
 * then goes on to the plan object or, without one, the node's world box.
 */
#include "studio/document/Locatable.h"

#include "studio/document/Item.h"
#include "studio/document/ItemNode.h"
#include "studio/document/ScreenPick.h"
#include "studio/document/Stage.h"

#include "Tulm/Draw/DrawList.h"
#include "Tulm/Plan/Object.h"
#include "Tulm/Scene/PickContext.h"
#include "Tulm/Scene/SceneVisitor.h"
#include "Tulm/Text/FontRegistry.h"
#include "Tulm/UI/Icons.h"

#include <cmath>

namespace Tulm::Studio::IntegrationUI {

namespace {

// A plain pointer that is not deleted here: whoever set the camera must replace it, with null if
// need be, before destroying it.
FocusCamera*& camera() {
    static FocusCamera* current = nullptr;
    return current;
}

constexpr double MarkRadius = 8.0;

// The link mode's candidate states that are marked, the hovered bits, and the icon font's marks for them.
constexpr uint32_t LinkStateMask = 0xFFFFFF;
constexpr uint32_t LinkHovered = 0x3000000;
constexpr const char* IconFont = "::remixicon";
constexpr const char* LinkableMark = Icons::Linkable;
constexpr const char* LinkedMark = Icons::Linked;

} // namespace

void Locatable::renderLinkIndicator(Tulm::SceneVisitor* visitor, uint32_t mode) {
    // A mode of 0x1000003 splits into state 3, which picks the mark, and a hovered bit, which only
    // changes the outline.
    const uint32_t state = mode & LinkStateMask;
    Tulm::Node* node = visitor ? visitor->drawList() : nullptr;
    // The node type check is what makes the static_cast to DrawList below valid.
    if ((state != 3 && state != 4) || !node || node->getType() != Tulm::DRAW_LIST) {
        return;
    }
    Tulm::Font* icons = Tulm::FontRegistry::findFont(*node->getContext(), IconFont);
    if (!icons) {
        return;
    }
    auto* list = static_cast<Tulm::DrawList*>(node);
    Tulm::DrawList::Scope scope = list->scope();
    scope.styles += list->pushStyleFloat(Tulm::DrawListStyle::TEXT_SIZE, 12.0f);
    scope.styles += list->pushStyleColor(Tulm::DrawListStyle::TEXT_COLOR, 0xFFFFFFFFu);
    scope.styles += list->pushStyleFloat(Tulm::DrawListStyle::OUTLINE_WIDTH, 2.0f);
    // Black in both cases: opaque when hovered, about half transparent when not.
    scope.styles +=
        list->pushStyleColor(Tulm::DrawListStyle::OUTLINE_COLOR, mode & LinkHovered ? 0xFF000000u : 0x80000000u);
    // The scope leaves fonts alone: the icon font goes as it came.
    list->pushFont(icons);
    list->addText(state == 3 ? LinkableMark : LinkedMark, 3, getPositionAccurate());
    list->popFont(1);
}

void Locatable::setFocusCamera(FocusCamera* focus) {
    camera() = focus;
}

FocusCamera* Locatable::focusCamera() {
    return camera();
}

void Locatable::focus() {
    FocusCamera* manipulator = camera();
    if (!manipulator || !canFocus()) {
        return;
    }
    const double3 center = getCenterAccurate();
    // An object on the stage plane that has no stage leaves the camera's elevation as it was; one
    // off the plane resets it to 0.
    if (isOnStagePlane()) {
        if (const Stage* stage = getStage()) {
            manipulator->setElevation(stage->elevation);
        }
    } else {
        manipulator->setElevation(0.0);
    }
    manipulator->setCenter(center);
    const Item* item = asItem();
    if (const ItemNode* node = item ? item->getNode() : nullptr) {
        // The world box maps the unit cube: its columns are the half axes, its last column the box centre.
        const mat4 box = node->worldBox();
        // Measured from the focus centre, not the box's own, so that a box lying to one side still
        // fits: on an axis where the centres are 3 apart and the half axes add up to 2, the extent
        // is 5. Absolute values are summed because a rotated box has parts of all three half axes
        // along each world axis.
        double3 extent = abs(box[3].xyz - center);
        for (int axis = 0; axis < 3; ++axis) {
            extent[axis] += std::abs(box[0][axis]) + std::abs(box[1][axis]) + std::abs(box[2][axis]);
        }
        // A box with infinite or NaN entries sets no extent, so the camera still moves to the
        // centre but gets no unusable distance.
        if (std::isfinite(extent.x) && std::isfinite(extent.y) && std::isfinite(extent.z)) {
            manipulator->setExtent(extent);
        }
    } else if (const Tulm::Plan::Object* plan = item ? item->getPlanObject() : nullptr) {
        // Geometry has no node: its plan object's box frames it; a point keeps the distance the view has.
        const Tulm::Plan::Bounds box = plan->bounds();
        const double3 extent = abs(box.center - center) + box.halfExtents;
        if (std::isfinite(extent.x) && std::isfinite(extent.y) && std::isfinite(extent.z) &&
            (extent.x > 0.0 || extent.y > 0.0 || extent.z > 0.0)) {
            manipulator->setExtent(extent);
        }
    }
    manipulator->apply();
}

bool Locatable::pickOnScreen(const PickRay& ray, uint32_t mode) const {
    const Item* item = asItem();
    if (mode == 0) {
        mode = item ? PickBody : PickPosition;
    } else if (mode == 1) {
        mode = item ? (PickOutline | PickPosition) : PickPosition;
    }
    const Tulm::Plan::Object* plan = item ? item->getPlanObject() : nullptr;
    const ItemNode* node = item ? item->getNode() : nullptr;
    bool hit = false;
    bool boxTested = false;
    if (mode & PickPosition) {
        hit = pickPointOnScreen(ray, getPositionAccurate(), nullptr, MarkRadius);
        // A hit on the position mark settles the matter. The box test below assigns `hit` instead
        // of adding to it, so it must be skipped here or it could turn this hit into a miss.
        if ((mode & PickNodeBox) && node && hit) {
            boxTested = true;
        }
    }
    if ((mode & PickNodeBox) && node && !boxTested) {
        mat4 box = node->worldBox();
        // The ray is relative to the camera, so the box's translation has to be too. The other
        // columns are directions and stay as they are.
        box[3] = double4(box[3].xyz - ray.cameraPosition, box[3].w);
        hit = intersectRayBox(ray.relativeNear, ray.relativeDirection, box, nullptr);
        boxTested = true;
    }
    if ((mode & (PickVertex | PickOutline | PickBody)) == 0) {
        return hit;
    }
    if (plan) {
        if (hit) {
            return true;
        }
        // The plan objects pick through a whole pick record (graph nodes and edges on its float copy).
        PickContext pick;
        pick.screen = ray.screen;
        pick.record.rayD = ray;
        pick.record.syncFloat(true);
        constexpr int all = Tulm::Plan::Object::ALL;
        // A negative result means a miss. Only the requested tests run, and the first hit ends the
        // chain.
        return ((mode & PickBody) && plan->pick(&pick, nullptr, 0, all, MarkRadius) >= 0) ||
               ((mode & PickOutline) && plan->pickSegment(&pick, nullptr, 0, all, MarkRadius) >= 0) ||
               ((mode & PickVertex) && plan->pickVertex(&pick, nullptr, 0, all, MarkRadius) >= 0);
    }
    if (!node) {
        return hit;
    }
    const mat4 worldBox = node->worldBox();
    // For a node the body bit wins: the outline bit is then not looked at. A node has no vertex
    // test, so PickVertex alone just returns what the earlier tests found.
    if (mode & PickBody) {
        mat4 box = worldBox;
        box[3] = double4(box[3].xyz - ray.cameraPosition, box[3].w);
        return hit || intersectRayBox(ray.relativeNear, ray.relativeDirection, box, nullptr);
    }
    if (mode & PickOutline) {
        // Takes the world box as it is, not the camera-relative copy used for the body test.
        return hit || boxEdgesHit(worldBox, ray, 1.0);
    }
    return hit;
}

bool Locatable::boxEdgesHit(const mat4& box, const PickRay& ray, double tolerance) {
    double3 corners[8];
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of the index choose the sign on x, y and z: corner 5 (binary 101) is (1,
        // -1, 1).
        const double3 unit((i & 1) ? 1.0 : -1.0, (i & 2) ? 1.0 : -1.0, (i & 4) ? 1.0 : -1.0);
        const double4 q = box * double4(unit, 1.0);
        corners[i] = q.xyz / q.w;
    }
    // The two indices of a pair differ in exactly one bit, so each edge runs along one box axis:
    // {1, 3} differs in bit 1 and runs along y. Renumbering the corners would break this table.
    static constexpr int edges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                         {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto& edge : edges) {
        if (segmentNearPointer(ray, corners[edge[0]], corners[edge[1]], tolerance)) {
            return true;
        }
    }
    return false;
}

} // namespace Tulm::Studio::IntegrationUI
