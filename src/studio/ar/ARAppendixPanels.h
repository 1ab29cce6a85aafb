#pragma once

#include "studio/ar/ObjectConfigAR.h"
#include "studio/document/Uuid.h"
#include "studio/panels/EditableBase.h"

#include <cstdint>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

class AppendixARCustomRange;
class AppendixARModel;
class AppendixARProject;
class AppendixARStage;
class Project;

// The property panels of the AR appendices of models, stages, the project, graph nodes and POIs, and the pieces
// the AR panels share. Edits are written in place and are not undoable; where a pending bit is named, the edit
// sets it on the edited object. Main thread only, inside a UI frame.

// The state-machine picker of the editor's machines on a uuid field, with the text "FSM" beside it; true when the
// uuid changed. A uuid that names no machine is kept (shown as missing) until another is picked.
bool RenderFSMRow(Uuid& uuid);

// What every multi-selection panel keeps of the selection it shows: rebuilt whenever the project or the
// selection's id hash changes.
struct MultipleSelectionState {
    // True when the project or the selection changed since the last call (the state is then taken from them).
    bool follow(Project& project);

    const Project* project = nullptr;
    uint32_t selectionHash = 0;
    bool resync = false;
};

class EditableAppendixARModel : public EditableBase {
public:
    // Pending bits of the model appendix.
    static constexpr uint32_t ClassIdChanged = 0x10;
    static constexpr uint32_t FSMChanged = 0x100;

    void render(TypeBase* object, bool flag) override;
    AppendixARModel* shown = nullptr;
};

// Several selected models: their AR appendices' object settings and state machine at once.
class EditableAppendixARModelMultiple : public EditableMultipleBase {
public:
    void render(TypeBase* project, bool flag) override;

    MultipleSelectionState selection;
    std::vector<AppendixARModel*> targets;
    ObjectConfigARMultiple objectConfig;
    Uuid fsm;
};

// The stage's own configurations ("(use global config)" for the project's) and its map, light and height field.
class EditableAppendixARStage : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;
    AppendixARStage* shown = nullptr;
};

// The project's configurations (which cannot be cleared once set), its POI style and the Miscellaneous window.
class EditableAppendixARProject : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;
    AppendixARProject* shown = nullptr;
};

// The custom range of a graph node or a POI.
class EditableAppendixARCustomRange : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;
    AppendixARCustomRange* shown = nullptr;
};

} // namespace Tulm::Studio::IntegrationUI
