#include "studio/document/StageGroupable.h"

#include "studio/document/ItemNode.h"
#include "studio/document/StageGroup.h"

namespace Tulm::Studio::IntegrationUI {

bool StageGroupable::isRemoved() const {
    // Iterative: the walk up a deep tree must not recurse.
    for (const StageGroupable* object = this; object; object = object->stageGroup) {
        if (object->state & Removed) {
            return true;
        }
    }
    return false;
}

bool StageGroupable::isVisibleInHierarchy() const {
    for (const StageGroupable* object = this; object; object = object->stageGroup) {
        if (!object->isVisible()) {
            return false;
        }
    }
    return true;
}

void StageGroupable::setGroup(StageGroup* group) {
    // A group under itself would make every walk up the tree endless.
    for (const StageGroupable* up = group; up; up = up->stageGroup) {
        if (up == this) {
            return;
        }
    }
    if (group != stageGroup) {
        stageGroup = group;
    }
    if (node) {
        node->setParent(group ? group->getNode() : nullptr);
    }
}

} // namespace Tulm::Studio::IntegrationUI
