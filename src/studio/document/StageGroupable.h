#pragma once

#include "studio/document/ItemNodable.h"

namespace Tulm::Studio::IntegrationUI {

// What a stage group holds: sub-groups and stages, each with its parent group (null for the root group).
// Main thread only.
class StageGroupable : public ItemNodable {
public:
    const std::type_info& typeInfo() const override { return typeid(StageGroupable); }
    const char* typeName() const override { return "StageGroupable"; }
    const char* typeLabel() const override { return "StageGroupable"; }
    const StageGroupable* asStageGroupable() const override { return this; }
    StageGroupable* asStageGroupable() override { return this; }
    bool isStageGroupable() const override { return true; }

    // Own mark, else the parent group's answer; false without a group.
    bool isRemoved() const override;
    // Every object up through the groups is visible.
    bool isVisibleInHierarchy() const override;

    // Stores the parent and re-parents the node under the group's node (no parent for null). The members lists
    // are the caller's business.
    void setGroup(StageGroup* group);
    StageGroup* group() const { return stageGroup; }

protected:
    StageGroup* stageGroup = nullptr;
};

} // namespace Tulm::Studio::IntegrationUI
