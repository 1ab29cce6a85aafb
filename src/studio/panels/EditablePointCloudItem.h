#pragma once

#include "studio/panels/EditableBase.h"

#include <cstdint>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

class PointCloudItem;
class Project;
struct PointCloudPreference;

// The inspector panel of a point cloud: its asset, axis convention and centring, the display settings of the
// main and the blueprint views, and its transform; the transform gizmo attaches to it only while the
// "Transform" section is open.
class EditablePointCloudItem : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    PointCloudItem* last = nullptr;
};

// The coordinate settings of several selected point clouds: a convention and the centring written to all.
class EditablePointCloudItemMultiple : public EditableMultipleBase {
public:
    void render(TypeBase* project, bool flag) override;
    void sync(Project* project);
    // -1 ("*") writes nothing; a convention goes to every listed cloud, set already or not.
    void applyConvention(int32_t index);
    void applyCentralize(bool value);

    Project* project = nullptr;
    uint32_t selectionHash = 0;
    std::vector<PointCloudItem*> clouds;
    int32_t convention = -1;
    bool centralize = false;
};

// The rows of one display-settings record; any change sets the item's pending bit 1 << bit.
bool RenderPointCloudPreference(PointCloudItem* item, PointCloudPreference& preference, int bit);

} // namespace Tulm::Studio::IntegrationUI
