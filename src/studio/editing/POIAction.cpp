/*
 * Carries out link and category edits on the POI items of a selection, which poisOf filters out
 * first. Linking and unlinking push link commands into a command group and redo them at once. A
 * category change writes the item directly and marks it pending instead, and the menu entries lead
 * to that same path.
 */
#include "studio/editing/POIAction.h"

#include "studio/core/ActionSupport.h"
#include "studio/commands/CommandPOILinkGeometry.h"
#include "studio/commands/CommandText.h"
#include "studio/commands/GeometryIcons.h"
#include "studio/document/FeatureEditing.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/Layer.h"
#include "studio/document/POIItem.h"
#include "studio/document/PlanOwner.h"

#include <imgui.h>

namespace Tulm::Studio::IntegrationUI::POIAction {

namespace {

std::vector<POIItem*> poisOf(const SelectedObjects& selection) {
    std::vector<POIItem*> pois;
    pois.reserve(selection.size());
    for (Identifiable* object : selection) {
        if (POIItem* poi = object ? object->asPOIItem() : nullptr) {
            pois.push_back(poi);
        }
    }
    return pois;
}

} // namespace

void LinkAutomatically(const SelectedObjects& selection, Layer* layer) {
    if (!layer || !Statable::checkAlive(layer)) {
        return;
    }
    const std::vector<POIItem*> candidates = poisOf(selection);
    // Runs parallel to candidates: chosen[i] is the match of candidates[i], and null means no
    // geometry contains that POI, whose link then stays as it is.
    std::vector<GeometryItem*> chosen(candidates.size(), nullptr);
    for (Item* item : layer->items) {
        GeometryItem* geometry = item ? item->asGeometryItem() : nullptr;
        if (!geometry || !geometry->shape()) {
            continue;
        }
        for (size_t i = 0; i < candidates.size(); ++i) {
            if (chosen[i]) {
                continue; // the first containing geometry in the layer's order is kept
            }
            const double3 at = candidates[i]->getPositionAccurate();
            // The feature is tested in ground coordinates x and -z, so a POI at (3, 0, 5) is
            // looked up at (3, -5).
            if (Tulm::Impl::FeatureEditing::containsGroundPoint(geometry->shape()->feature, at.x, -at.z)) {
                chosen[i] = geometry;
            }
        }
    }
    CommandManager& manager = MapCommands();
    CommandGroup group(manager, commandText("POI - Link Automatically To.."), GeometryIcon::Link);
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (chosen[i]) {
            // The current link is read before redo() replaces it, so the command receives both the
            // old and the new geometry.
            manager.push<CommandPOILinkGeometry>(candidates[i], candidates[i]->linkedGeometry(), chosen[i])->redo();
        }
    }
}

void Unlink(const SelectedObjects& selection) {
    CommandManager& manager = MapCommands();
    CommandGroup group(manager, commandText("POI - Unlink"), GeometryIcon::Unlink);
    for (POIItem* poi : poisOf(selection)) {
        // A POI without a link gets no command, which keeps steps that change nothing out of the
        // group.
        if (poi->linkedGeometry()) {
            manager.push<CommandPOILinkGeometry>(poi, poi->linkedGeometry(), nullptr)->redo();
        }
    }
}

void SetCategory(const SelectedObjects& selection, int32_t code) {
    for (POIItem* poi : poisOf(selection)) {
        // An item that already has the code is left alone, so its change flag is not raised for
        // nothing.
        if (poi->category != code) {
            poi->category = code;
            poi->pendingFlags |= POIItem::CategoryChanged;
        }
    }
}

void RenderCategoryItems(const std::vector<CategoryEntry>& categories, const SelectedObjects& selection) {
    for (const CategoryEntry& category : categories) {
        // ImGui derives an entry's identity from its label, so the code is pushed to keep two
        // categories with the same name apart.
        ImGui::PushID(category.code);
        if (ImGui::MenuItem(category.name.c_str())) {
            SetCategory(selection, category.code);
        }
        ImGui::PopID();
    }
}

} // namespace Tulm::Studio::IntegrationUI::POIAction
