#pragma once

#include "studio/ar/ARAppendixPanels.h"
#include "studio/ar/AudioConfigAR.h"
#include "studio/ar/ObjectConfigAR.h"
#include "studio/document/Uuid.h"
#include "studio/panels/EditableBase.h"
#include "studio/panels/TransformEditor.h"

#include <cstdint>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

class AudioARItem;
class InfoPanelARItem;
class VideoARItem;

// The property panels of the AR items (video, audio, info panel), each for one item and for several selected
// ones. Only the transform rows record undoable commands; every other edit is written at once, setting the pending
// bit of the item that the item's update acts on. A multi-selection field shows "*" until it is set through the
// panel, and a set value goes to every selected item that holds another. Main thread only, inside a UI frame.

// The eight panel styles by name; choosing entry i stores 200 + i. True when an entry was chosen.
bool RenderInfoPanelTypeCombo(const char* label, int32_t& type);

class EditableVideoARItem : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;
    VideoARItem* shown = nullptr;
};

class EditableVideoARItemMultiple : public EditableMultipleBase {
public:
    // Pending bits the aggregate rows set on every selected video.
    static constexpr uint32_t AudioChanged = 0x20;
    static constexpr uint32_t ObjectConfigChanged = 0x40;

    void render(TypeBase* project, bool flag) override;

    MultipleSelectionState selection;
    std::vector<VideoARItem*> targets;
    TransformEditorMultiple transform;
    AudioConfigARMultiple audio;
    ObjectConfigARMultiple objectConfig;
    bool useBackface = false;
    bool isInteractable = false;
    int32_t autoRotate = -1;
};

class EditableAudioARItem : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;
    AudioARItem* shown = nullptr;
};

class EditableAudioARItemMultiple : public EditableMultipleBase {
public:
    static constexpr uint32_t AudioChanged = 0x10;
    static constexpr uint32_t ObjectConfigChanged = 0x20;

    void render(TypeBase* project, bool flag) override;

    MultipleSelectionState selection;
    std::vector<AudioARItem*> targets;
    TransformEditorMultiple transform;
    AudioConfigARMultiple audio;
    ObjectConfigARMultiple objectConfig;
};

class EditableInfoPanelARItem : public EditableBase {
public:
    static constexpr uint32_t InteractableChanged = 0x4000;

    void render(TypeBase* object, bool flag) override;
    InfoPanelARItem* shown = nullptr;
};

class EditableInfoPanelARItemMultiple : public EditableMultipleBase {
public:
    static constexpr uint32_t ObjectConfigChanged = 0x8000;
    static constexpr uint32_t FSMChanged = 0x10000;

    void render(TypeBase* project, bool flag) override;

    MultipleSelectionState selection;
    std::vector<InfoPanelARItem*> targets;
    TransformEditorMultiple transform;
    ObjectConfigARMultiple objectConfig;
    Uuid fsm;
    int32_t autoRotate = -1;
};

} // namespace Tulm::Studio::IntegrationUI
