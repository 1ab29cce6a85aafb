#pragma once

#include "studio/document/Appendix.h"
#include "studio/document/Reference.h"

namespace Tulm {
class IBL;
class Node;
class Resource;
} // namespace Tulm

namespace Tulm::Studio::IntegrationUI {

class Asset;
class PathFinderConfigAR;
class Stage;

// The AR side of a stage: configurations of its own that win over the project's for this stage, and the model
// and environment light that show as the stage's map while it is the current stage. It owns the map node and the
// light and rebuilds them whenever the map or light reference changes (assignment, deletion, undo). A file that
// does not load marks its asset failed and shows nothing until the reference changes again. Main thread only.
class AppendixARStage : public Appendix {
public:
    // Pending-update bit: the map's visibility is still to be applied.
    static constexpr uint32_t ShowMapChanged = 0x100;

    ~AppendixARStage() override;

    const std::type_info& typeInfo() const override { return typeid(AppendixARStage); }
    const char* typeName() const override { return "AppendixARStage"; }
    TypeFactoryBase* typeFactory() const override;

    // Once a frame: follows the map and the light, and shows them only on the current stage.
    void update() override;

    // The stage's own path finder while it has one and it is live, else the project's (which may be null).
    static PathFinderConfigAR* effectivePathFinderConfig(const Stage* stage);

    bool showMap() const { return mapShown; }
    void setShowMap(bool show);
    bool isCurrentStage() const;
    // Refreshes the asset's state: usable when none of changed, file missing, load failed or removed is set.
    static bool isAssetUsable(Asset* asset);
    static void setAssetLoadFailed(Asset* asset, bool failed);

    Tulm::Node* mapNode() const { return map3d; }
    Tulm::IBL* stageLight() const { return light; }

    Reference indicatorConfig;  // an IndicatorConfigAR; unset: the project's
    Reference pathFinderConfig; // a PathFinderConfigAR; unset: the project's
    Reference poiConfig;        // a POIConfigAR; unset: the project's
    Reference map;              // a model asset
    Reference ibl;              // a KTX environment asset
    Reference hf;               // a height-field asset, kept and written only

private:
    void followMap();
    void followLight();
    void place();
    void removeMapNode();
    void removeStageLight();
    // The asset's resource, loaded into it when it has none; null (and the asset marked failed) when it does not
    // load.
    Tulm::Resource* loadedResource(Asset* asset);
    // After a change of the reference, the resource of its asset, loaded when the asset has none; null when nothing
    // changed, or (after `drop`) when the asset is unusable or its file does not load.
    Tulm::Resource* followAsset(Reference& reference, void (AppendixARStage::*drop)());

    Tulm::Node* map3d = nullptr;
    Tulm::IBL* light = nullptr;
    bool mapShown = true;
};

} // namespace Tulm::Studio::IntegrationUI
