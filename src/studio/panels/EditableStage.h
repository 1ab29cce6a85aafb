#pragma once

#include "studio/panels/EditableBase.h"
#include "studio/document/DocumentMath.h"

namespace Tulm::Studio::IntegrationUI {

class Stage;
class StageGroup;

// The inspector panel of a stage: its identity, label, clip range, elevation and height (written straight into
// the stage, outside the undo history), and "Paste Transform", which moves all its content as one undoable
// command.
class EditableStage : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    Stage* last = nullptr;
};

// The inspector panel of a stage group: its identity and appendices.
class EditableStageGroup : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    StageGroup* last = nullptr;
};

// What a confirmed paste does to a stage: one stage-transform command, recorded as applied.
void ApplyStagePaste(Stage* stage, const mat4& matrix);

} // namespace Tulm::Studio::IntegrationUI
