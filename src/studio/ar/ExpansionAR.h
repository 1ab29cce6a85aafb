#pragma once

#include "studio/core/ExpansionBase.h"

namespace Tulm::Studio::IntegrationUI {

// The AR expansion: the one way AR content enters the editor. It names the AR item and layer types, offers the
// "Stage (Tour)" template, attaches the AR appendices to new stages, models, graph nodes and POIs, gives a loaded
// project without AR settings the default ones, keeps the download list beside every saved project file, and
// answers the core's questions about the AR item, asset and layer types. Exactly one exists, owned by the
// expansion registry. Main thread only.
class ExpansionAR : public ExpansionBase {
public:
    // The panel-stamping tool places models.
    static constexpr int32_t kPanelStampingTool = 101;
    static constexpr int32_t kPanelItemType = 2;

    // Registers the AR item and layer type names and icons and the "Stage (Tour)" template.
    ExpansionAR();

    void initialize() override;
    void onObjectCreated(Project* project, Identifiable* object) override;
    bool removeObject(void* holder, Identifiable* object) override;
    void onProjectLoaded(Project* project) override;
    void onProjectSaved(Project* project) override;
    void renderContextMenuScene() override;
    bool renderEditable(Identifiable* object, void* argument) override;
    bool layerAcceptsItemType(int32_t itemType, const Layer* layer) override;
    bool layerAcceptsAssetType(int32_t assetType, const Layer* layer) override;
    bool setLayerType(Layer* layer) override;
    bool toolItemType(int32_t tool, int32_t& itemType) override;
    bool createItemForAsset(Asset* asset, Layer* layer, Identifiable*& item, const std::string& itemName) override;

    static void registerItemTypeNames();
    static void registerLayerTypeNames();
    // The default AR settings read into the project's new AR appendix (fresh uuids for the default
    // configurations); nothing when it has one.
    static void addDefaultAppendix(Project* project);
};

} // namespace Tulm::Studio::IntegrationUI
