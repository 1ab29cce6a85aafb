#pragma once

#include <math/vec3.h>

namespace Tulm {
class Screen;
}

namespace Tulm::Studio::IntegrationUI {

class Asset;
class Item;
class Layer;

// Where the editor's dock space leaves the 3D views: the dock layer's centre region, in UI points, origin top-left.
// The whole display while there is no dock layer or it has not been laid out yet.
struct SceneRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};
SceneRect GetSceneRect();

// The item made for the asset in the layer, as the only selection of its project; null when none was made.
Item* DeployAssetAndSelect(Asset* asset, Layer* layer);

// Where a dragged asset would land: the view whose ground plane the pointer ray met last, the layer that takes the
// asset and the hit point. Reset whenever no asset drag is over the scene.
struct AssetDropState {
    Tulm::Screen* view = nullptr;
    Layer* layer = nullptr;
    filament::math::double3 position{0.0};

    void reset() { *this = AssetDropState(); }
};

// The drop target for assets dragged out of the asset window ("asset.deploy") over the 3D views: an invisible
// window over the scene rectangle that exists only while such a drag runs with the select tool on. Once a frame
// after the editor windows. Main thread only.
namespace SceneBackdrop {
void render(AssetDropState& state);
// Aims the pointer ray of the first of views 0 and 1 that has the pointer at the plane through its elevation.
void updateTarget(AssetDropState& state, Asset* asset);
// The asset's item in the target layer, moved to the hit point when it can be placed.
Item* deploy(AssetDropState& state, Asset* asset);
} // namespace SceneBackdrop

} // namespace Tulm::Studio::IntegrationUI
