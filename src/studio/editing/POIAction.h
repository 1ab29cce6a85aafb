#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

class Identifiable;
class Layer;

// The POI context menu's operations on the selected POI items; other selected objects are skipped. Main thread
// only, inside the user interface callback.
namespace POIAction {

using SelectedObjects = std::vector<Identifiable*>;

// A category as the "Set Category As.." submenu lists it.
struct CategoryEntry {
    int32_t code = 0;
    std::string name;
};

// Links each selected POI whose ground position lies in a polygon of the layer to the first such geometry in the
// layer's order, as one history entry; POIs outside every polygon keep their link.
void LinkAutomatically(const SelectedObjects& selection, Layer* layer);
// Unlinks every selected POI that has a link, as one history entry.
void Unlink(const SelectedObjects& selection);
// Sets the category code of every selected POI; not recorded in the history.
void SetCategory(const SelectedObjects& selection, int32_t code);
// One menu entry per category, showing its name; choosing one sets it on the selection.
void RenderCategoryItems(const std::vector<CategoryEntry>& categories, const SelectedObjects& selection);

} // namespace POIAction

} // namespace Tulm::Studio::IntegrationUI
