#pragma once

#include "studio/widgets/ConfirmBoxDelegatorBase.h"

#include "Tulm/UI/Icons.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Tulm::Coord {
struct CRS;
}

namespace Tulm::Studio::IntegrationUI {

class Identifiable;
class Layer;
class Project;
class Stage;

// What a GeoJSON export writes: one list of layers per file, how objects are named, which face of an annotation is
// written, and the coordinates as they are or in a chosen CRS.
struct GeoJSONExportOptions {
    std::vector<std::vector<Identifiable*>> itemLists;
    int32_t annotationPolygonType = 0; // "Back Face", "Middle Face", "Front Face", "Box"
    int32_t identifierType = 1;        // "ID", "UUID", "Serial Number"
    const Tulm::Coord::CRS* targetCRS = nullptr;
    bool all = false;
    bool asIs = true;
    std::string prefix;
    std::array<bool, 10> hints{false, true, true, true, true, true, true, true, true, true};

    // The defaults for the project: its CRS as the target, as-is only when it has none.
    static GeoJSONExportOptions defaultsFor(const Project* project);
};

// The options box of the GeoJSON export: one stage's chosen layers, or every stage's layers of the chosen hints.
// Main thread only.
class ConfirmBoxDelegatorExportGeoJSONOptions : public ConfirmBoxDelegatorBase {
public:
    using Callback = std::function<void(ConfirmBoxDelegatorExportGeoJSONOptions*, int)>;

    ConfirmBoxDelegatorExportGeoJSONOptions(int32_t id, uint32_t flags, Callback callback);

    void onRender() override;
    // Fills the item lists from the choice, then calls the callback.
    void onClose(int result) override;
    // Not while one stage is chosen and none of its layers is ticked: that file would hold nothing.
    bool isConfirmable() override;
    const char* title() override;
    const char* icon() override { return Icons::Export; }
    void keepStateOf(ConfirmBoxDelegatorBase& earlier) override;

    // Chooses the stage (null: all stages); a different stage ticks all of its layers.
    void chooseStage(Stage* stage);
    // Whether the layer is one the box lists.
    static bool IsExportable(int32_t layerType);
    // The item lists for the current choice.
    void collect();
    // The layers of a kind the export writes that hold items and that the current ticks leave out (in one stage an
    // unticked layer, over all stages a layer whose hint is not ticked), in stage and layer order.
    std::vector<const Layer*> leftOut(const Project* project) const;
    // The box's warning line naming those layers ("stage / layer"), or empty when none is left out.
    std::string leftOutWarning(const Project* project) const;

    Callback callback;
    GeoJSONExportOptions options;
    Stage* stage = nullptr;
    std::vector<bool> layerBits;
};

} // namespace Tulm::Studio::IntegrationUI
