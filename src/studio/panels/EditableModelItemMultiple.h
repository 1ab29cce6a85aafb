#pragma once

#include "studio/panels/EditableBase.h"
#include "studio/panels/TransformEditor.h"

#include <cstdint>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

class ModelItem;
class Project;

// The inspector panel of several selected models: one transform editor for all, and the auto-rotate mode and the
// three switches, each written only to the models whose value differs. The switches start cleared whenever the
// selection changes, so a first tick sets the value on every model.
class EditableModelItemMultiple : public EditableMultipleBase {
public:
    void render(TypeBase* project, bool flag) override;

    const Project* project = nullptr;
    uint32_t selectionHash = 0;
    std::vector<ModelItem*> models;
    TransformEditorMultiple transform;
    bool resync = false;
    bool isShadowCaster = false;
    bool isShadowReceiver = false;
    bool isInteractable = false;
    int autoRotateIndex = 0; // 0 "*", else the mode + 1

private:
    void rebuild(Project& current);
};

} // namespace Tulm::Studio::IntegrationUI
