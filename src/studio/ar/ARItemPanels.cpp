/*
 * Draws the property panels of AR video, audio and info-panel items, each in one form for a single
 * item and another for a multiple selection. The single form receives the item, lets the widgets
 * write its fields and raises pending bits for changes that need further work. The multiple form
 * receives the project, gathers the selected items of its class when the selection changes, and
 * keeps row values of its own, which it spreads over those items when the user edits a row.
 * Template helpers shared by the video and audio panels draw the audio, AR and appendix sections.
 */
#include "studio/ar/ARItemPanels.h"

#include "studio/ar/ARReferences.h"
#include "studio/ar/ARWidgets.h"
#include "studio/ar/AudioARItem.h"
#include "studio/ar/InfoPanelARItem.h"
#include "studio/ar/VideoARItem.h"
#include "studio/document/Asset.h"
#include "studio/document/Project.h"
#include "studio/document/ScratchText.h"
#include "studio/document/Selection.h"
#include "studio/panels/PanelRows.h"
#include "studio/panels/PanelSupport.h"
#include "studio/widgets/ReferencePickers.h"
#include "studio/widgets/TranslatedLabel.h"

#include "Tulm/UI/Widgets.h"

#include <imgui.h>

#include <array>
#include <cstdio>
#include <span>

namespace Tulm::Studio::IntegrationUI {

namespace {

// The position in the list is the value stored in `autoRotate`, from 0 for "None" to 3 for
// "Camera". Reordering the names would change the meaning of existing items, and the combos are
// given the count 4 separately.
constexpr const char* kAutoRotates[] = {"None", "Y Axis", "Z Axis", "Camera"};
// The index is stored as the video's `fit`, so the order matters here too: 0 is "Fill", 2 is
// "Cover".
constexpr const char* kFits[] = {"Fill", "Contain", "Cover"};
// Passed as the `disabled` list, it keeps the audio section from offering a second control for
// looping.
constexpr const char* kLooping[] = {"Looping"};

// The info panel's pending bits for its rows.
constexpr uint32_t kVideoSizeChanged = VideoARItem::HeightChanged;
constexpr uint32_t kVideoFitChanged = 0x80;
constexpr uint32_t kVideoInteractableChanged = 0x200;

bool checkbox(const char* text, bool& value) {
    return ImGui::Checkbox(text, &value);
}

// The selected objects of class T in selection order, and the same as records for the settings rows.
template <typename T> void collect(Project& project, std::vector<T*>& targets) {
    // Clearing first keeps items of the previous selection out. Objects of other classes are
    // skipped, so a mixed selection fills each panel with its own kind only.
    targets.clear();
    for (Identifiable* object : project.selection().list()) {
        if (auto* item = dynamic_cast<T*>(object)) {
            targets.push_back(item);
        }
    }
}

// Each pointer is converted to its Statable base one by one. The array cannot simply be
// reinterpreted, because the base may lie at another address than the item.
template <typename T> std::vector<Statable*> recordsOf(const std::vector<T*>& targets) {
    return std::vector<Statable*>(targets.begin(), targets.end());
}

// The bits are added with OR, so changes already waiting on an item are kept.
template <typename T> void setPending(const std::vector<T*>& targets, uint32_t bits) {
    for (T* item : targets) {
        item->pendingFlags |= bits;
    }
}

// Writes `value` into the field of every target that holds another.
template <typename T, typename Field>
void writeDiffering(const std::vector<T*>& targets, Field T::*field, Field value) {
    for (T* item : targets) {
        if (item->*field != value) {
            item->*field = value;
        }
    }
}

// The "Audio" and "AR" sections of one media item and its appendices' panels; audio rows named in `disabled` are
// set elsewhere in the panel.
template <typename T> void renderMediaSections(T& item, bool flag, std::span<const char* const> disabled = {}) {
    if (TranslatedCollapsingHeader("Audio", true)) {
        item.audioConfig.renderEditable(disabled);
    }
    if (TranslatedCollapsingHeader("AR", true)) {
        item.objectConfig.renderEditable(&item);
    }
    RenderAppendixPanels(&item, flag);
}

// The same sections for several selected media items: a row set here goes to every one, marking it with
// `audioChanged` or `objectChanged`.
template <typename T>
void renderMediaSectionsMultiple(const std::vector<T*>& targets, AudioConfigARMultiple& audio,
                                 ObjectConfigARMultiple& objectConfig, uint32_t audioChanged, uint32_t objectChanged,
                                 Project* project, bool flag, std::span<const char* const> disabled = {}) {
    const std::vector<Statable*> records = recordsOf(targets);
    // The rows are drawn only under an open header, and the bit is raised only when one of them
    // reports an edit; merely opening the section marks nothing.
    if (TranslatedCollapsingHeader("Audio", true) &&
        AudioConfigAR::renderEditableMultiple(audio, records.data(), records.size(), disabled)) {
        setPending(targets, audioChanged);
    }
    if (TranslatedCollapsingHeader("AR", true) &&
        ObjectConfigAR::renderEditableMultiple(objectConfig, records.data(), records.size())) {
        setPending(targets, objectChanged);
    }
    // The first item stands for the selection in the appendix panels. An empty list has no
    // front(), hence the test.
    if (!targets.empty()) {
        RenderAppendixMultiplePanels(targets.front(), project, flag);
    }
}

// The per-class header of a multi-selection panel, with the number of its objects; drawn open or not, it does not
// hide the sections below.
void multipleTitle(const char* className, size_t count) {
    // The text after "###" is the class name alone, so the header keeps its state when the count
    // changes, say from "(2)" to "(3)".
    char* header = ScratchText::next();
    std::snprintf(header, ScratchText::Capacity, "%s (%d)###%s", TranslatedText(className), int(count), className);
    ImGui::CollapsingHeader(header, ImGuiTreeNodeFlags_DefaultOpen);
}

void assetComboRow(const char* key, int assetType, Reference& reference) {
    const ReferenceFilter filter = [assetType](const Identifiable*, const Identifiable* candidate) {
        const Asset* asset = candidate ? candidate->asAsset() : nullptr;
        return asset && asset->assetType == assetType;
    };
    const Identifiable* target = existingTarget(reference);
    const Asset* current = target ? target->asAsset() : nullptr;
    Asset* chosen = nullptr;
    // Nothing is written unless the choice differs from the present asset. Choosing none while an
    // asset is set stores null, which clears the reference.
    if (RenderAssetCombo(TranslatedText(key), current, &chosen, filter, "-", true) && chosen != current) {
        reference.set(chosen);
    }
}

template <typename T> void autoRotateMixedRow(const std::vector<T*>& targets, int32_t& choice) {
    // A negative `choice` means that nothing has been picked yet. The items keep their different
    // settings until the user picks a name, and then each that differs gets it.
    if (RenderMixedNameCombo(TranslatedLabel("Auto Rotate"), kAutoRotates, 4, choice) && choice >= 0) {
        writeDiffering(targets, &T::autoRotate, choice);
    }
}

} // namespace

// The names follow the type values, which must run without gaps from kFirstType. A type of
// kFirstType + 2 shows as "Indicator Text", and picking "Image" at index 5 stores kFirstType + 5.
// The type is left untouched when nothing is picked.
bool RenderInfoPanelTypeCombo(const char* label, int32_t& type) {
    static const std::array<const char*, 8> names = {"Theme",        "Text",  "Indicator Text", "Callout Side",
                                                     "Callout Down", "Image", "Image + Title",  "Image + Description"};
    int32_t index = type - InfoPanelARItem::kFirstType;
    if (!RenderNameCombo(label, names.data(), int(names.size()), index)) {
        return false;
    }
    type = InfoPanelARItem::kFirstType + index;
    return true;
}

void EditableVideoARItem::render(TypeBase* object, bool flag) {
    shown = dynamic_cast<VideoARItem*>(object);
    if (!shown) {
        return;
    }
    VideoARItem& video = *shown;
    PanelScope scope(&video);
    // The item's address goes into the widget ids, so rows with the same label in panels of
    // different items do not share state. Each way out of the function below has to pop it again.
    ImGui::PushID(&video);
    if (!TranslatedCollapsingHeader("VideoARItem", true)) {
        ImGui::PopID();
        return;
    }
    RenderAssetSection(&video, Asset::Video);
    if (TranslatedCollapsingHeader("Transform", true)) {
        RenderTransformEditor(&video);
        RenderNameCombo(TranslatedLabel("Auto Rotate"), kAutoRotates, 4, video.autoRotate);
    }
    if (TranslatedCollapsingHeader("Properties", true)) {
        if (checkbox(TranslatedText("Looping"), video.audioConfig.isLoop)) {
            // Looping belongs to the audio configuration, which has its own change marker in place
            // of a pending bit of the item.
            video.audioConfig.changed = true;
        }
        if (ImGui::DragFloat(TranslatedText("Width"), &video.width, 0.05f, 0.1f, 128.0f, "%.3f")) {
            video.pendingFlags |= kVideoSizeChanged;
        }
        // The proportions are known only when both picture sides are non-zero. At 1920 by 1080
        // with the lock on, Height is greyed out; at 0 by 0 the lock itself is greyed out and
        // Height stays free, even if the lock was set.
        const bool sized = video.pictureWidth != 0 && video.pictureHeight != 0;
        // BeginDisabled is called whatever the condition is, so its EndDisabled must also run
        // every time.
        ImGui::BeginDisabled(sized && video.lockAspectRatio);
        if (ImGui::DragFloat(TranslatedText("Height"), &video.height, 0.05f, 0.1f, 128.0f, "%.3f")) {
            video.pendingFlags |= kVideoSizeChanged;
        }
        ImGui::EndDisabled();
        ImGui::BeginDisabled(!sized);
        // Changing the lock raises the same bit as dragging the width or height, so the three
        // edits are handled as one kind of change.
        if (checkbox(TranslatedText("Lock Aspect Ratio"), video.lockAspectRatio)) {
            video.pendingFlags |= kVideoSizeChanged;
        }
        ImGui::EndDisabled();
        ImGui::Separator();
        if (RenderNameCombo(TranslatedText("Display Fit"), kFits, 3, video.fit)) {
            video.pendingFlags |= kVideoFitChanged;
        }
        ImGui::Separator();
        if (checkbox(TranslatedText("Video Contains Alpha Mask (Height is doubled)"), video.isVideoContainsAlphaMask)) {
            video.pendingFlags |= VideoARItem::AlphaMaskChanged;
        }
        checkbox(TranslatedText("Use Backface"), video.useBackface);
        if (checkbox(TranslatedLabel("isInteractable"), video.isInteractable)) {
            video.pendingFlags |= kVideoInteractableChanged;
        }
    }
    // Looping is set under "Properties".
    renderMediaSections(video, flag, kLooping);
    ImGui::PopID();
}

void EditableVideoARItemMultiple::render(TypeBase* object, bool flag) {
    auto* project = dynamic_cast<Project*>(object);
    if (!project) {
        return;
    }
    // Between changes of the selection the collected items and row values are kept from frame to
    // frame. On a change all of them must be renewed together, or a value left from the old
    // selection could be shown for the new one.
    if (selection.follow(*project)) {
        collect(*project, targets);
        transform.reset();
        transform.sync(project, true);
        audio.reset();
        objectConfig.reset();
        // The two checkboxes start unticked without looking at the items. With three videos of
        // which two already use the backface, the box is empty, and the first click turns it on
        // for the third as well.
        useBackface = false;
        isInteractable = false;
        // -1 is the "nothing picked" value that autoRotateMixedRow leaves alone.
        autoRotate = -1;
    }
    multipleTitle("VideoARItem", targets.size());
    if (TranslatedCollapsingHeader("Transform", true)) {
        RenderTransformEditorMultiple(transform);
        autoRotateMixedRow(targets, autoRotate);
    }
    if (TranslatedCollapsingHeader("Properties", true)) {
        // The click changes the panel's own value first, and that value is then written to each
        // item that holds the other one.
        if (checkbox(TranslatedLabel("Use Backface"), useBackface)) {
            writeDiffering(targets, &VideoARItem::useBackface, useBackface);
        }
        if (checkbox(TranslatedLabel("IsInteractable"), isInteractable)) {
            writeDiffering(targets, &VideoARItem::isInteractable, isInteractable);
        }
    }
    renderMediaSectionsMultiple(targets, audio, objectConfig, AudioChanged, ObjectConfigChanged, project, flag,
                                kLooping);
}

void EditableAudioARItem::render(TypeBase* object, bool flag) {
    shown = dynamic_cast<AudioARItem*>(object);
    if (!shown) {
        return;
    }
    AudioARItem& audio = *shown;
    PanelScope scope(&audio);
    ImGui::PushID(&audio);
    if (!TranslatedCollapsingHeader("AudioARItem", true)) {
        // The closed panel leaves early and must pop the id pushed above itself.
        ImGui::PopID();
        return;
    }
    RenderAssetSection(&audio, Asset::Audio);
    if (TranslatedCollapsingHeader("Transform", true)) {
        RenderTransformEditor(&audio);
    }
    // No audio row is disabled here, because this panel has no looping control of its own
    // elsewhere.
    renderMediaSections(audio, flag);
    ImGui::PopID();
}

void EditableAudioARItemMultiple::render(TypeBase* object, bool flag) {
    auto* project = dynamic_cast<Project*>(object);
    if (!project) {
        return;
    }
    // Works as in the video panel, with fewer row values to reset: audio items have no rotation or
    // checkbox rows here.
    if (selection.follow(*project)) {
        collect(*project, targets);
        transform.reset();
        transform.sync(project, true);
        audio.reset();
        objectConfig.reset();
    }
    multipleTitle("AudioARItem", targets.size());
    if (TranslatedCollapsingHeader("Transform", true)) {
        RenderTransformEditorMultiple(transform);
    }
    renderMediaSectionsMultiple(targets, audio, objectConfig, AudioChanged, ObjectConfigChanged, project, flag);
}

void EditableInfoPanelARItem::render(TypeBase* object, bool flag) {
    shown = dynamic_cast<InfoPanelARItem*>(object);
    if (!shown) {
        return;
    }
    InfoPanelARItem& panel = *shown;
    PanelScope scope(&panel);
    ImGui::PushID(&panel);
    if (!TranslatedCollapsingHeader("InfoPanelARItem", true)) {
        ImGui::PopID();
        return;
    }
    // An info panel is not built on an asset, so it shows its identity where the video and audio
    // panels show their asset section.
    RenderIdentityPanel(&panel, true);
    if (TranslatedCollapsingHeader("Transform", true)) {
        RenderTransformEditor(&panel);
    }
    if (TranslatedCollapsingHeader("Properties", true)) {
        // The combo works on a local copy, so the type and its pending bit change only when the
        // pick is really another type.
        int32_t type = panel.infoPanelType;
        if (RenderInfoPanelTypeCombo(TranslatedText("Type"), type) && type != panel.infoPanelType) {
            panel.infoPanelType = type;
            panel.pendingFlags |= InfoPanelARItem::TypeChanged;
        }
        // The rows follow the type just stored.
        const InfoPanelTypeTraits& traits = InfoPanelARItem::typeTraits(panel.infoPanelType);
        // The traits decide only which rows are shown. Text, image and frame settings that the new
        // type does not use are hidden, not cleared, and show up again when the type is switched
        // back.
        if (traits.hasText) {
            ImGui::PushID("text1");
            // The editor runs only while its header is open, and a non-zero result means the text
            // was edited. The pop below stands outside this test because the id was pushed in
            // either case.
            if (TranslatedCollapsingHeader("Text #1", true) && RenderLocaleStringEditor(panel.text1, 2) != 0) {
                panel.pendingFlags |= InfoPanelARItem::TextChanged;
            }
            ImGui::PopID();
            ImGui::PushID("font.color");
            // The field gets a pointer to the first component and reaches the others through it,
            // so the components of `fontColor` must lie next to each other as floats.
            if (ColorEditField(TranslatedLabel("Color"), &panel.fontColor.x)) {
                panel.pendingFlags |= InfoPanelARItem::FontColorChanged;
            }
            ImGui::PopID();
        }
        if (traits.hasImage) {
            assetComboRow("Image #1", Asset::Texture, panel.image1);
        }
        assetComboRow("Header", Asset::Texture, panel.header);
        assetComboRow("Frame", Asset::Texture, panel.frame);
        RenderNameCombo(TranslatedLabel("Auto Rotate"), kAutoRotates, 4, panel.autoRotate);
        // The trait is tested first, so the checkbox is not drawn at all for a type that allows no
        // frame.
        if (traits.allowsFrame && checkbox(TranslatedText("Use Frame"), panel.useFrame)) {
            panel.pendingFlags |= InfoPanelARItem::UseFrameChanged;
        }
        if (traits.allowsRoundedBorder && checkbox(TranslatedText("Use Rounded Border"), panel.useRoundedBorder)) {
            panel.pendingFlags |= InfoPanelARItem::RoundedBorderChanged;
        }
        if (checkbox(TranslatedLabel("isInteractable"), panel.isInteractable)) {
            panel.pendingFlags |= InteractableChanged;
        }
    }
    if (TranslatedCollapsingHeader("AR", true)) {
        panel.objectConfig.renderEditable(&panel);
        RenderFSMRow(panel.fsm);
    }
    RenderAppendixPanels(&panel, flag);
    ImGui::PopID();
}

void EditableInfoPanelARItemMultiple::render(TypeBase* object, bool flag) {
    auto* project = dynamic_cast<Project*>(object);
    if (!project) {
        return;
    }
    // The state machine and rotation rows start over with each new selection, so a choice made for
    // the earlier panels is not shown for the new ones.
    if (selection.follow(*project)) {
        collect(*project, targets);
        transform.reset();
        transform.sync(project, true);
        objectConfig.reset();
        fsm = Uuid{};
        autoRotate = -1;
    }
    multipleTitle("InfoPanelARItem", targets.size());
    if (TranslatedCollapsingHeader("Transform", true)) {
        RenderTransformEditorMultiple(transform);
        autoRotateMixedRow(targets, autoRotate);
    }
    if (TranslatedCollapsingHeader("AR", true)) {
        // The record list is built for each frame in which the section is open, directly from
        // `targets`, so it cannot lag behind the selection.
        const std::vector<Statable*> records = recordsOf(targets);
        if (ObjectConfigAR::renderEditableMultiple(objectConfig, records.data(), records.size())) {
            setPending(targets, ObjectConfigChanged);
        }
        // A pick goes to each selected panel without comparing first, and all of them are marked,
        // including those that already had this value.
        if (RenderFSMRow(fsm)) {
            for (InfoPanelARItem* panel : targets) {
                panel->fsm = fsm;
            }
            setPending(targets, FSMChanged);
        }
    }
    if (!targets.empty()) {
        RenderAppendixMultiplePanels(targets.front(), project, flag);
    }
}

} // namespace Tulm::Studio::IntegrationUI
