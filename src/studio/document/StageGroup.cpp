/*
 * Keeps a group's members sorted and numbered, and derives its focus and centre from them. A
 * change to the list is marked with MembersChanged; update() then puts the list in order and flags
 * the project's tree in turn. Members can be groups themselves, so the focus and centre queries
 * descend through the tree.
 */
#include "studio/document/StageGroup.h"

#include "studio/document/DocumentTypeFactories.h"
#include "studio/document/ItemType.h"
#include "studio/document/Project.h"

#include <algorithm>

namespace Tulm::Studio::IntegrationUI {

StageGroup::StageGroup() {
    itemType = ItemType::StageGroup;
}

TypeFactoryBase* StageGroup::typeFactory() const {
    return &StageGroupTypeFactory::instance();
}

void StageGroup::initialize() {
    createNode();
}

void StageGroup::update() {
    if ((pendingFlags & MembersChanged) == 0) {
        return;
    }
    pendingFlags &= ~MembersChanged;
    touch();
    // Numbers the members by position first, because std::sort does not keep the order of equal
    // elements. Stage A, group G and stage B get 0, 1 and 2, sort to G, A, B, and are then
    // renumbered 0, 1, 2.
    for (size_t i = 0; i < members.size(); ++i) {
        members[i]->orderNumber = static_cast<int32_t>(i);
    }
    // Groups (type 12) before stages (type 0); the order numbers keep each kind's relative order.
    std::sort(members.begin(), members.end(), [](const StageGroupable* a, const StageGroupable* b) {
        if (a->itemType != b->itemType) {
            return a->itemType > b->itemType;
        }
        return a->orderNumber < b->orderNumber;
    });
    for (size_t i = 0; i < members.size(); ++i) {
        members[i]->orderNumber = static_cast<int32_t>(i);
    }
    if (Project* owner = project()) {
        owner->pendingFlags |= Project::TreeChanged;
    }
}

bool StageGroup::canFocus() const {
    return std::any_of(members.begin(), members.end(), [](const StageGroupable* m) { return m->canFocus(); });
}

float3 StageGroup::getCenter() const {
    return float3(getCenterAccurate());
}

// Each focusable member weighs the same, so a sub-group of ten stages counts as much as one stage
// beside it.
double3 StageGroup::getCenterAccurate() const {
    double3 mean(0.0);
    double k = 0.0;
    for (const StageGroupable* member : members) {
        if (member->canFocus()) {
            mean = mean * (k / (k + 1.0)) + member->getCenterAccurate() / (k + 1.0);
            k += 1.0;
        }
    }
    return mean;
}

} // namespace Tulm::Studio::IntegrationUI
