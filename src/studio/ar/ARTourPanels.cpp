/*
 * Draws the inspector panels of a single tour and a single course. Each render casts the object to
 * its class, keeps it in shown and lets the widgets edit its fields directly, while links go
 * through pickers whose filters decide what is offered. The course panel also notes its property
 * edits as bits in pendingFlags, then lists the models and draws the appendix panels.
 */
#include "studio/ar/ARTourPanels.h"

#include "studio/ar/ARReferences.h"
#include "studio/ar/ARWidgets.h"
#include "studio/ar/CourseAR.h"
#include "studio/ar/ListEditor.h"
#include "studio/ar/ShapeContains.h"
#include "studio/ar/TourAR.h"
#include "studio/core/TypeTables.h"
#include "studio/document/Asset.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/Selection.h"
#include "studio/document/Stage.h"
#include "studio/panels/PanelRows.h"
#include "studio/panels/PanelSupport.h"
#include "studio/widgets/ReferencePickers.h"
#include "studio/widgets/RenderFinder.h"
#include "studio/widgets/TranslatedLabel.h"

#include "Tulm/UI/Widgets.h"

#include <imgui.h>

#include <cfloat>
#include <cstdio>
#include <optional>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

namespace {

// Shows the existing target, removed or not, and sets the reference only when the pick differs, so
// choosing the current value again changes nothing.
void pickerRow(const std::type_info& type, const char* label, Reference& reference, const ReferenceFilter& filter) {
    const Identifiable* current = existingTarget(reference);
    Identifiable* chosen = nullptr;
    if (RenderReferencePickerOfType(type, label, current, &chosen, filter, "-", true) && chosen != current) {
        reference.set(chosen);
    }
}

bool checkbox(const char* key, bool& value) {
    return ImGui::Checkbox(TranslatedText(key), &value);
}

} // namespace

void EditableTourAR::render(TypeBase* object, bool) {
    // An object of another class leaves this null, and the panel draws nothing.
    shown = dynamic_cast<TourAR*>(object);
    if (!shown) {
        return;
    }
    PanelScope scope(shown);
    ImGui::PushID(shown);
    if (TranslatedCollapsingHeader("TourAR", true)) {
        const Layer* layer = shown->owner ? shown->owner->asLayer() : nullptr;
        const Stage* own = layer ? layer->stage : nullptr;
        const StageGroup* group = own ? own->group() : nullptr;
        // Another stage of the tour's group that is not itself a tour's.
        pickerRow(typeid(Stage), MakeIconLabel("Stage", "combo.stage", nullptr, -1), shown->stage,
                  [own, group](const Identifiable*, const Identifiable* candidate) {
                      const Stage* stage = candidate ? candidate->asStage() : nullptr;
                      return stage && stage != own && (stage->usage & 1) == 0 && stage->group() == group;
                  });
        const ReferenceFilter images = [](const Identifiable*, const Identifiable* candidate) {
            const Asset* a = candidate ? candidate->asAsset() : nullptr;
            return a && a->assetType == Asset::Texture;
        };
        const Identifiable* previewTarget = existingTarget(shown->preview);
        const Asset* preview = previewTarget ? previewTarget->asAsset() : nullptr;
        Asset* chosen = nullptr;
        if (RenderAssetFinder(TranslatedText("Preview"), preview, &chosen, images, "-", true) && chosen != preview) {
            shown->preview.set(chosen);
        }
        // Taken once and captured by value. For a tour without a start position the filter rejects
        // every candidate.
        const std::optional<double3> start = shown->startPosition();
        pickerRow(typeid(GeometryItem), MakeIconLabel("Custom Range", "combo.custom.range", nullptr, -1),
                  shown->customRange, [start](const Identifiable*, const Identifiable* candidate) {
                      const auto* geometry = candidate ? candidate->asGeometryItem() : nullptr;
                      return start && geometry && shapeContains(*geometry, *start);
                  });
    }
    ImGui::PopID();
}

void EditableCourseAR::render(TypeBase* object, bool flag) {
    shown = dynamic_cast<CourseAR*>(object);
    if (!shown) {
        return;
    }
    PanelScope scope(shown);
    ImGui::PushID(shown);
    // The early return needs its own PopID, or the id pushed above would stay on the ImGui stack.
    if (!TranslatedCollapsingHeader("CourseAR", true)) {
        ImGui::PopID();
        return;
    }
    RenderIdentityPanel(shown, true);
    if (TranslatedCollapsingHeader("Properties", true)) {
        if (ImGui::DragFloat(TranslatedText("Next Range"), &shown->nextRange, 1.0f, 0.0f, 0.0f, "%.3f")) {
            // Bits are added with |=, so edits already pending are kept. The four indicator
            // switches below share one bit, IndicatorsChanged.
            shown->pendingFlags |= NextRangeChanged;
        }
        // The address of x serves as the start of the colour's components, so they have to lie
        // next to each other in memory.
        if (ColorEditField(TranslatedText("Color"), &shown->color.x)) {
            shown->pendingFlags |= ColorChanged;
        }
        if (checkbox("Indoor", shown->activeIndoor)) {
            shown->pendingFlags |= IndicatorsChanged;
        }
        if (checkbox("Turn Spot", shown->activeTurnspot)) {
            shown->pendingFlags |= IndicatorsChanged;
            // The next step is a turn spot's: without one it is off.
            if (!shown->activeTurnspot) {
                shown->activeNextstep = false;
            }
        }
        // activeTurnspot is read after its checkbox has run, so clearing Turn Spot hides this row
        // in the same frame.
        if (shown->activeTurnspot && checkbox("Next Step", shown->activeNextstep)) {
            shown->pendingFlags |= IndicatorsChanged;
        }
        if (checkbox("Ground", shown->activeGround)) {
            shown->pendingFlags |= IndicatorsChanged;
        }
    }
    // The models in the set's order, fixed for this frame: a removal waits until the list is drawn.
    std::vector<Item*> models(shown->models.begin(), shown->models.end());
    CourseAR* course = shown;
    ListEditorOptions options;
    options.defaultOpen = true;
    options.padding = FLT_MIN;
    options.indent = FLT_MIN;
    // The index is ignored: the answer depends on the course alone and is the same for every row.
    options.filter = [course](int) { return course->isPresent(); };
    options.renderElement = [&models](int i) {
        Item* model = models[size_t(i)];
        // A model that is not present keeps its row as a dash, so the row indices still match the
        // vector.
        if (!Statable::checkPresent(model)) {
            ImGui::TextDisabled("-");
            return;
        }
        char label[256];
        std::snprintf(label, sizeof label, "  %s  %s (#%d)", GetItemTypeIcon(model->itemType), model->displayName(),
                      model->id);
        // The id in the label keeps models of the same name apart. The flag lets widgets drawn
        // later over the row take the mouse.
        if (Tulm::Widgets::SelectableFrame(label, false, ImGuiSelectableFlags_AllowItemOverlap)) {
            if (Project* project = model->project()) {
                project->selection().SelectOnly(model);
            }
        }
    };
    // Erases by pointer because i counts in the copied vector, not in the set; the vector stays
    // unchanged, so the other indices hold.
    options.remove = [&models, course](int i) { course->models.erase(models[size_t(i)]); };
    RenderListEditor(shown, "Models", int(models.size()), options);
    RenderAppendixPanels(shown, flag);
    ImGui::PopID();
}

} // namespace Tulm::Studio::IntegrationUI
