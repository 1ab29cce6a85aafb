#pragma once

#include "studio/core/ExpansionBase.h"

#include <functional>
#include <string>

namespace Tulm::Studio::IntegrationUI {

class PanelStampingModeInteractionHandler;
class PathFindingModeInteractionHandler;

// The AR expansion: the one way AR content enters the editor. It names the AR item and layer types, offers the
// "Stage (Tour)" template, attaches the AR appendices to new stages, models, graph nodes and POIs, gives a loaded
// project without AR settings the default ones, keeps the download list beside every saved project file, and
// answers the core's questions about the AR item, asset and layer types. It brings the path-finding and
// panel-stamping tools (keys I and K, the AR tool bar, the path finder's tool panel), Tools > AR > "Generate POI
// Atlas", and the state-machine editor's window, whose machines travel with the project's AR appendix. Exactly
// one exists, owned by the expansion registry. Main thread only.
class ExpansionAR : public ExpansionBase {
public:
    // The panel-stamping tool places models.
    static constexpr int32_t kPanelStampingTool = 101;
    static constexpr int32_t kPanelItemType = 2;
    static constexpr int32_t kPathFindingTool = 100;

    // Enters an editor window among the editor's windows (the shell's registry, which this room cannot see):
    // its label, what draws it once a frame, and its open state (asked with null, set through a pointer).
    using WindowRegistrar = std::function<void(const std::string& label, std::function<void()> render,
                                               std::function<bool(bool* open)> openState)>;

    // Registers the AR item and layer type names and icons and the "Stage (Tour)" template.
    ExpansionAR();

    // Adds the two tools' modes to the main scene, the link rules, the I and K keys, the state-machine editor's
    // window (through `windowRegistrar`) and the info-panel styles; a second call adds nothing.
    void initialize() override;
    // The type editors of the AR configurations that are open.
    void render() override;
    void renderToolMenu() override;
    void renderToolBar() override;
    bool renderToolPanel() override;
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
    // The state-machine editor window's label: its glyph, the translated "VisualFSM Editor" and its fixed id.
    static std::string stateMachineWindowLabel();

    WindowRegistrar windowRegistrar;
    // The editor's begin and end of such a window (its dock layer); the UI library's own when unset.
    std::function<bool(const char* label, bool* open, int flags)> beginWindow;
    std::function<void()> endWindow;
    PathFindingModeInteractionHandler* pathFindingMode = nullptr;
    PanelStampingModeInteractionHandler* panelStampingMode = nullptr;

private:
    bool windowRegistered = false;
    bool shortcutsRegistered = false;
};

} // namespace Tulm::Studio::IntegrationUI
