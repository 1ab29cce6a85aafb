/*
 * Draws the menus in which a user picks the stages and layers that a GeoJSON file goes into. The
 * functions run once per frame while the menu shows and append what was clicked in that frame to
 * the list the ImportTargets record points to. The menu bar's version owns a fresh list each time
 * and starts the import as soon as that list is not empty.
 */
#include "studio/interchange/ImportTargets.h"

#include "studio/interchange/FileAction.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/document/Project.h"
#include "studio/document/ItemType.h"
#include "studio/document/Layer.h"
#include "studio/document/Stage.h"

#include <imgui.h>

namespace Tulm::Studio::IntegrationUI {

namespace {

void append(ImportTargets& record, Identifiable* target) {
    if (record.targets && target) {
        record.targets->push_back(target);
    }
}

} // namespace

bool IsImportTargetLayer(const Layer* layer) {
    return layer && (Layer::Accepts(layer, ItemType::Geometry) || Layer::Accepts(layer, ItemType::POI) ||
                     Layer::Accepts(layer, ItemType::Annotation));
}

void RenderImportTargetMenu(ImportTargets& record, Stage* stage) {
    if (!stage) {
        return;
    }
    // The id keeps stages that share a name apart for ImGui. PopID() below runs whether or not the
    // submenu is open, while EndMenu() belongs to the open case alone.
    ImGui::PushID(stage->id);
    if (ImGui::BeginMenu(stage->displayName(), true)) {
        if (record.offerAllLayers && ImGui::MenuItem(TranslatedLabel("All Layers"))) {
            record.lastStage = stage;
            // Adds the stage itself as one target, not its layers one by one.
            append(record, stage);
        }
        if (record.offerGeometryAndPOILayers && ImGui::MenuItem(TranslatedLabel("Geometry and POI layers"))) {
            for (Layer* layer : stage->layers) {
                // One test with "or" adds a layer that takes both kinds once.
                if (Layer::Accepts(layer, ItemType::Geometry) || Layer::Accepts(layer, ItemType::POI)) {
                    append(record, layer);
                }
            }
        }
        if (record.offerLabelingLayers && ImGui::MenuItem(TranslatedLabel("Labeling layers"))) {
            for (Layer* layer : stage->layers) {
                if (Layer::Accepts(layer, ItemType::Annotation)) {
                    append(record, layer);
                }
            }
        }
        // The separator is drawn only when an offer stands above it.
        if (record.offerAllLayers || record.offerGeometryAndPOILayers || record.offerLabelingLayers) {
            ImGui::Separator();
        }
        for (Layer* layer : stage->layers) {
            RenderImportTargetLayer(record, layer);
        }
        ImGui::EndMenu();
    }
    ImGui::PopID();
}

void RenderImportTargetLayer(ImportTargets& record, Layer* layer) {
    if (!IsImportTargetLayer(layer)) {
        return;
    }
    ImGui::PushID(layer->id);
    if (ImGui::MenuItem(layer->displayName())) {
        record.lastLayer = layer;
        append(record, layer);
    }
    ImGui::PopID();
}

void RenderImportGeoJSONMenu(Project* project) {
    if (!project) {
        return;
    }
    std::vector<Identifiable*> targets;
    // The offers keep their default of false, so these submenus list single layers and no
    // separator.
    ImportTargets record;
    record.targets = &targets;
    for (Stage* stage : project->stages) {
        if (stage && !stage->isRemoved()) {
            RenderImportTargetMenu(record, stage);
        }
    }
    if (!targets.empty()) {
        // The list ends with this call; ImportGeoJSON() copies it for the dialog's callback.
        FileAction::ImportGeoJSON(targets);
    }
}

} // namespace Tulm::Studio::IntegrationUI
