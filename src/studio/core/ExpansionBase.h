#pragma once

#include "studio/document/TypeBase.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

class Asset;
class Identifiable;
class Layer;
class Project;

// An editor expansion: menus, tool bar buttons, panels, tools, item and layer types and hooks into the life of
// projects and objects. Every hook does nothing or answers false, so an expansion overrides only what it needs.
// The core reaches expansions only through `ExpansionRegistry`'s fan-outs. Main thread only.
class ExpansionBase : public TypeBase {
public:
    // Makes sure the default stage template exists.
    ExpansionBase();
    ~ExpansionBase() override = default;

    const std::type_info& typeInfo() const override { return typeid(ExpansionBase); }
    const char* typeName() const override { return "ExpansionBase"; }

    virtual void setEnabled(bool value);
    virtual bool isEnabled() const { return enabled; }
    virtual void initialize() {}
    virtual void update() {}
    virtual void onObjectCreated(Project* project, Identifiable* object) {}
    // True when the expansion removed the object.
    virtual bool removeObject(void* holder, Identifiable* object) { return false; }
    virtual void onProjectLoaded(Project* project) {}
    virtual void onProjectSaved(Project* project) {}
    virtual void reserved0() {}
    virtual void renderMainMenu() {}
    virtual void renderWindowMenu() {}
    virtual void renderToolMenu() {}
    virtual void renderToolBar() {}
    virtual void renderStatusBar() {}
    virtual void renderHierarchy(void* view, Identifiable* object, int32_t flags) {}
    virtual void renderContextMenuHierarchy() {}
    virtual void renderContextMenuScene() {}
    virtual void render() {}
    virtual void buildDockLayout(uint32_t dockNodeId) {}
    virtual bool renderEditable(Identifiable* object, void* argument) { return false; }
    virtual bool renderEditableMultiple(const std::vector<Identifiable*>& objects, void* argument) { return false; }
    virtual bool renderToolPanel() { return false; }
    virtual bool layerAcceptsItemType(int32_t itemType, const Layer* layer) { return false; }
    virtual bool layerAcceptsAssetType(int32_t assetType, const Layer* layer) { return false; }
    virtual bool setLayerType(Layer* layer) { return false; }
    // True when the tool is the expansion's; the item type is written then.
    virtual bool toolItemType(int32_t tool, int32_t& itemType) { return false; }
    virtual bool onImportAsset(const std::string& path, Asset*& asset) { return false; }
    virtual bool createItemForAsset(Asset* asset, Layer* layer, Identifiable*& item, const std::string& itemName) {
        return false;
    }
    virtual bool reserved1() { return false; }
    virtual bool reserved2() { return false; }

    bool enabled = true;
    // Set whenever `setEnabled` changes `enabled`; the core never clears it.
    bool enabledChanged = true;
};

} // namespace Tulm::Studio::IntegrationUI
