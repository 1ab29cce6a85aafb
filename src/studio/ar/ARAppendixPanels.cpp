/*
 * Draws the AR sections of the property panels. A `render` casts the object it is given to the
 * class it shows and draws nothing when the cast fails; otherwise its rows write straight into the
 * fields, and some edits also set a pending bit. A stage's configuration row may go back to no
 * choice, while the project's is replaced but not cleared here. The Miscellaneous window is driven
 * by a flag on the project's appendix, set by a row and cleared when the window closes. The
 * multi-selection panel keeps its values between frames and rebuilds them when
 * `MultipleSelectionState` reports a change.
 */
#include "studio/ar/ARAppendixPanels.h"

#include "studio/ar/ARReferences.h"
#include "studio/ar/ARTypeEditors.h"
#include "studio/ar/ARWidgets.h"
#include "studio/ar/AppendixARCustomRange.h"
#include "studio/ar/AppendixARModel.h"
#include "studio/ar/AppendixARProject.h"
#include "studio/ar/AppendixARStage.h"
#include "studio/ar/IndicatorConfigAR.h"
#include "studio/ar/POIConfigAR.h"
#include "studio/ar/POIStyleAR.h"
#include "studio/ar/PathFinderConfigAR.h"
#include "studio/document/Asset.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/Item.h"
#include "studio/document/Project.h"
#include "studio/document/Selection.h"
#include "studio/fsm/EditorWindow.h"
#include "studio/panels/PanelSupport.h"
#include "studio/schema/DocumentHolder.h"
#include "studio/widgets/ReferencePickers.h"
#include "studio/widgets/RenderFinder.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/windows/ViewTypeEditorBase.h"

#include "Tulm/UI/Icons.h"
#include "Tulm/UI/Widgets.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

namespace Tulm::Studio::IntegrationUI {

namespace {

// Only raises the editor's flags, the list and the property side both; a type with no registered
// editor is passed over without a word.
void openTypeEditor(const std::type_info& type) {
    if (ViewTypeEditorBase* editor = ARTypeEditors::of(type)) {
        editor->showList = true;
        editor->showPanel = true;
        editor->open = true;
    }
}

// The configuration a stage names itself: a choice that differs re-points the reference, the button opens the
// class's type editor.
void stageConfigRow(const char* key, const char* id, const std::type_info& type, Reference& reference) {
    const auto* current = dynamic_cast<const Identifiable*>(liveTarget(reference));
    // Starts out equal to `current`, so a row nobody touches leaves the two the same and the
    // reference is not written.
    Identifiable* chosen = const_cast<Identifiable*>(current);
    if (RenderReferenceEditRowOfType(type, MakeIconLabel(key, id, nullptr, -1), current, &chosen, nullptr,
                                     TranslatedText("(use global config)"), true)) {
        openTypeEditor(type);
    }
    // A null choice is written too, which is how a stage returns to the project's configuration.
    if (chosen != current) {
        reference.set(chosen);
    }
}

// The project's configuration: a plain pointer that a choice replaces and nothing clears.
template <typename T> void projectConfigRow(const char* key, const char* id, T*& field) {
    // The field is a plain pointer, so it is checked before use; an object no longer alive is
    // shown as no choice, and the field keeps its old value until another is picked.
    const Identifiable* current = Statable::checkAlive(field) ? field : nullptr;
    Identifiable* chosen = const_cast<Identifiable*>(current);
    if (RenderReferenceEditRowOfType(typeid(T), MakeIconLabel(key, id, nullptr, -1), current, &chosen, nullptr, "*",
                                     false)) {
        openTypeEditor(typeid(T));
    }
    if (chosen != current && chosen) {
        field = dynamic_cast<T*>(chosen);
    }
}

// The filter admits only assets of `assetType`, so the map, light and height field rows each offer
// their own kind; a candidate that is null or no asset is refused.
void assetFinderRow(const char* key, int assetType, Reference& reference) {
    const ReferenceFilter filter = [assetType](const Identifiable*, const Identifiable* candidate) {
        const Asset* asset = candidate ? candidate->asAsset() : nullptr;
        return asset && asset->assetType == assetType;
    };
    const Asset* current = liveAssetOf(reference);
    Asset* chosen = nullptr;
    // `chosen` starts as null here, so the finder's return value has to be tested first: without
    // it, an untouched row would look like a cleared one and drop the reference.
    if (RenderAssetFinder(TranslatedText(key), current, &chosen, filter, "-", true) && chosen != current) {
        reference.set(chosen);
    }
}

// Called from inside the project panel's open "AR" section, so the window is drawn only in frames
// that draw the section. The flag outlives a collapsed section, and the window comes back with it.
void renderMiscellaneousWindow(AppendixARProject& appendix) {
    if (!appendix.miscellaneousOpen) {
        return;
    }
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // The pivot of one half centres the window: on a 1920x1080 display its middle is at 960,540
    // and its size 768x648. Both apply when it appears, so the user can move and resize it
    // afterwards.
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(display.x * 0.4f, display.y * 0.6f), ImGuiCond_Appearing);
    char title[160];
    // Each project's window is its own: the id is that of its document.
    std::snprintf(title, sizeof title, "%s  %s##%p", Icons::Edit, TranslatedText("Miscellaneous"),
                  static_cast<const void*>(appendix.misc.get()));
    bool open = true;
    if (ImGui::Begin(title, &open, ImGuiWindowFlags_NoSavedSettings)) {
        ImGui::BeginChild("##", ImVec2(0, 0), false, ImGuiWindowFlags_AlwaysUseWindowPadding);
        if (appendix.misc) {
            appendix.misc->render();
        }
        ImGui::EndChild();
    }
    // ImGui wants `End` whatever `Begin` returned, and likewise `EndChild` after `BeginChild`, so
    // neither may move into a condition that tests the result.
    ImGui::End();
    if (!open) {
        appendix.miscellaneousOpen = false;
    }
}

} // namespace

bool RenderFSMRow(Uuid& uuid) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // The larger padding is used on both axes: 8 by 4 becomes 8 by 8. It must be pushed before
    // `GetFrameHeight` is asked below, or the child would be too low for the picker.
    const float padding = std::max(style.FramePadding.x, style.FramePadding.y);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(padding, padding));
    bool changed = false;
    if (ImGui::BeginChild("##fsm.area", ImVec2(ImGui::CalcItemWidth(), ImGui::GetFrameHeight()), false,
                          ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar)) {
        // The editor has a uuid type of its own, so the bytes go over to it and back. The copy
        // back happens only on a pick, which leaves `uuid` as it was otherwise.
        Tulm::VisualFSM::Uuid picked;
        std::copy(uuid.bytes.begin(), uuid.bytes.end(), picked.bytes.begin());
        if (Tulm::VisualFSM::EditorWindow::instance().findFSM("FSM", picked)) {
            std::copy(picked.bytes.begin(), picked.bytes.end(), uuid.bytes.begin());
            changed = true;
        }
    }
    ImGui::EndChild();
    ImGui::SameLine(0.0f, style.ItemInnerSpacing.x);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("FSM");
    ImGui::PopStyleVar();
    return changed;
}

// The first call reports a change because `project` starts as null. `resync` is raised here and
// never lowered here; that is left to whoever acts on it.
bool MultipleSelectionState::follow(Project& current) {
    const uint32_t hash = current.selection().hash();
    if (&current == project && hash == selectionHash) {
        return false;
    }
    project = &current;
    selectionHash = hash;
    resync = true;
    return true;
}

void EditableAppendixARModel::render(TypeBase* object, bool) {
    shown = dynamic_cast<AppendixARModel*>(object);
    if (!shown) {
        return;
    }
    PanelScope scope(shown);
    // The object's address scopes the widget ids, so equal labels in sections of different objects
    // do not clash. The early return stands before the push, which keeps push and pop paired.
    ImGui::PushID(shown);
    if (TranslatedCollapsingHeader("AR", true)) {
        if (Tulm::Widgets::InputText(TranslatedLabel("Class ID"), &shown->classId)) {
            // The bit is added with "or", so that other changes still pending on the appendix are
            // not lost.
            shown->pendingFlags |= ClassIdChanged;
        }
        // The owner is passed on only when it is an item; for any other owner the settings are
        // drawn with null.
        Identifiable* owner = shown->owner && shown->owner->asItem() ? shown->owner : nullptr;
        shown->objectConfig.renderEditable(owner);
        if (RenderFSMRow(shown->fsm)) {
            shown->pendingFlags |= FSMChanged;
        }
    }
    ImGui::PopID();
}

void EditableAppendixARModelMultiple::render(TypeBase* object, bool) {
    auto* project = dynamic_cast<Project*>(object);
    if (!project) {
        return;
    }
    // Done before the header is tested, so a collapsed section still follows the selection and
    // does not open on the targets of an earlier one.
    if (selection.follow(*project)) {
        objectConfig.reset();
        fsm = Uuid{};
        targets.clear();
        for (Identifiable* selected : project->selection().list()) {
            // `findAppendix` is asked for exactly this class, which the static cast relies on; a
            // selected object without the appendix is left out of the targets.
            if (auto* appendix = static_cast<AppendixARModel*>(selected->findAppendix(typeid(AppendixARModel)))) {
                targets.push_back(appendix);
            }
        }
    }
    if (!TranslatedCollapsingHeader("AR", true)) {
        return;
    }
    // A new array is needed because the call takes `Statable` pointers: each one is converted
    // singly, and the vector of derived pointers cannot be passed as it stands.
    std::vector<Statable*> records(targets.begin(), targets.end());
    ObjectConfigAR::renderEditableMultiple(objectConfig, records.data(), records.size());
    // `fsm` is the panel's own value, empty after a change of selection rather than taken from the
    // targets. They are overwritten only once a machine is picked, and then all with the same one.
    if (RenderFSMRow(fsm)) {
        for (AppendixARModel* appendix : targets) {
            appendix->fsm = fsm;
            appendix->pendingFlags |= EditableAppendixARModel::FSMChanged;
        }
    }
}

void EditableAppendixARStage::render(TypeBase* object, bool) {
    shown = dynamic_cast<AppendixARStage*>(object);
    if (!shown) {
        return;
    }
    PanelScope scope(shown);
    ImGui::PushID(shown);
    if (TranslatedCollapsingHeader("Config", true)) {
        stageConfigRow("Indicator Config", "combo.config.indicator", typeid(IndicatorConfigAR), shown->indicatorConfig);
        stageConfigRow("PathFinder Config", "combo.config.pathfinder", typeid(PathFinderConfigAR),
                       shown->pathFinderConfig);
        stageConfigRow("POI Config", "combo.config.poi", typeid(POIConfigAR), shown->poiConfig);
    }
    if (TranslatedCollapsingHeader("Asset", true)) {
        assetFinderRow("Map", Asset::Model, shown->map);
        assetFinderRow("IBL", Asset::IBL, shown->ibl);
        assetFinderRow("Height Field", Asset::HeightField, shown->hf);
    }
    ImGui::PopID();
}

void EditableAppendixARProject::render(TypeBase* object, bool) {
    shown = dynamic_cast<AppendixARProject*>(object);
    if (!shown) {
        return;
    }
    PanelScope scope(shown);
    ImGui::PushID(shown);
    if (TranslatedCollapsingHeader("AR", false)) {
        projectConfigRow("Global Indicator Config", "combo.config.indicator", shown->indicatorConfig);
        projectConfigRow("Global PathFinder Config", "combo.config.pathfinder", shown->pathFinderConfig);
        projectConfigRow("Global POI Config", "combo.config.poi", shown->poiConfig);
        if (RenderFixedEditRow(TranslatedText("Global POI Style"), "POIStyle (Default)")) {
            // The property side alone: it shows the first style, the built-in default one.
            if (ViewTypeEditorBase* editor = ARTypeEditors::of(typeid(POIStyleAR))) {
                editor->showList = false;
                editor->showPanel = true;
                editor->open = true;
            }
        }
        if (RenderFixedEditRow(TranslatedText("Miscellaneous"), "Miscellaneous (Default)")) {
            shown->miscellaneousOpen = true;
        }
        renderMiscellaneousWindow(*shown);
    }
    ImGui::PopID();
}

void EditableAppendixARCustomRange::render(TypeBase* object, bool) {
    shown = dynamic_cast<AppendixARCustomRange*>(object);
    if (!shown) {
        return;
    }
    PanelScope scope(shown);
    ImGui::PushID(shown);
    Item* owner = shown->owner ? shown->owner->asItem() : nullptr;
    // The header comes first in the condition, so it is drawn even when the owner is missing or no
    // item; only the row is then left out.
    if (TranslatedCollapsingHeader("AR", true) && owner) {
        RenderCustomRangeRow(*owner, shown->customRange);
    }
    ImGui::PopID();
}

} // namespace Tulm::Studio::IntegrationUI
