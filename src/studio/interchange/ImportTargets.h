#pragma once

#include <vector>

namespace Tulm::Studio::IntegrationUI {

class Identifiable;
class Layer;
class Project;
class Stage;

// What the "Import" / "GeoJSON" menu collects in one frame: the stages and layers a GeoJSON file goes into. The
// caller owns the record and the list.
struct ImportTargets {
    std::vector<Identifiable*>* targets = nullptr;
    bool offerAllLayers = false;
    bool offerGeometryAndPOILayers = false;
    bool offerLabelingLayers = false;
    Layer* lastLayer = nullptr;
    Stage* lastStage = nullptr;
};

// Whether a GeoJSON import can put anything into the layer: it takes geometries, POIs or annotations.
bool IsImportTargetLayer(const Layer* layer);
// One stage's submenu: the offers the record asks for, then one entry per layer that can take features.
void RenderImportTargetMenu(ImportTargets& record, Stage* stage);
// One layer's entry; choosing it adds the layer to the targets.
void RenderImportTargetLayer(ImportTargets& record, Layer* layer);
// The body of the menu bar's "Import" / "GeoJSON" submenu: one submenu per stage; a choice starts the import.
void RenderImportGeoJSONMenu(Project* project);

} // namespace Tulm::Studio::IntegrationUI
