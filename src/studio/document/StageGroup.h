#pragma once

#include "studio/document/StageGroupable.h"

#include <vector>

namespace Tulm::Studio::IntegrationUI {

// A group of stages and further groups. Its update keeps sub-groups ahead of stages and renumbers the members;
// the project then rebuilds its flat lists. Main thread only.
class StageGroup : public StageGroupable {
public:
    static constexpr uint32_t MembersChanged = 0x10; // pending: a member was added, removed, moved or reordered

    StageGroup();

    const std::type_info& typeInfo() const override { return typeid(StageGroup); }
    const char* typeName() const override { return "StageGroup"; }
    TypeFactoryBase* typeFactory() const override;
    const char* typeLabel() const override { return "StageGroup"; }
    const StageGroup* asStageGroup() const override { return this; }
    StageGroup* asStageGroup() override { return this; }
    bool isStageGroup() const override { return true; }

    void initialize() override;
    void update() override;
    void renderOverlay(Tulm::SceneVisitor* visitor, float seconds) override {}
    bool canFocus() const override;
    float3 getCenter() const override;
    double3 getCenterAccurate() const override;

    std::vector<StageGroupable*> members; // sub-groups and stages, not owned
};

} // namespace Tulm::Studio::IntegrationUI
