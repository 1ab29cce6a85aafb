#pragma once

#include "studio/core/ExpansionBase.h"

#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>

namespace Tulm::Studio {

// The process-wide registry of editor expansions: one instance per expansion type, registered by name while the
// program loads, and the fan-outs that call every enabled expansion. A disabled expansion gets no call at all.
// Answer fan-outs stop at the first expansion that answers true. Main thread only.
class ExpansionRegistry {
public:
    using ExpansionBase = IntegrationUI::ExpansionBase;
    using Identifiable = IntegrationUI::Identifiable;
    using Project = IntegrationUI::Project;
    using Layer = IntegrationUI::Layer;
    using Asset = IntegrationUI::Asset;

    static ExpansionRegistry& instance();

    ExpansionRegistry();
    ~ExpansionRegistry();

    // The instance of T, or null when the name or the type is registered already (the first stays in force).
    template <typename T> T* registerExpansion(const std::string& name) {
        const std::type_index type(typeid(T));
        if (!claim(name, type)) {
            return nullptr;
        }
        auto it = owned.find(type);
        if (it == owned.end()) {
            it = owned.emplace(type, std::make_unique<T>()).first;
        }
        registered.try_emplace(type, it->second.get());
        return static_cast<T*>(it->second.get());
    }

    // Points the document's expansion hooks (objects made, layers' item, asset and layer types) at this
    // process's registry: the document reaches the expansions only through them.
    static void connectDocument();

    size_t size() const { return registered.size(); }
    ExpansionBase* find(const std::string& name) const;

    void initializeAll();
    void update();
    void notifyObjectCreated(Project* project, Identifiable* object);
    void notifyProjectLoaded(Project* project);
    void notifyProjectSaved(Project* project);
    void renderMainMenu();
    void renderWindowMenu();
    void renderToolMenu();
    void renderToolBar();
    void renderStatusBar();
    void renderHierarchy(void* view, Identifiable* object, int32_t flags);
    void renderContextMenuHierarchy();
    void renderContextMenuScene();
    void render();
    void buildDockLayout(uint32_t dockNodeId);

    bool removeObject(void* holder, Identifiable* object);
    bool renderEditable(Identifiable* object, void* argument);
    bool renderEditableMultiple(const std::vector<Identifiable*>& objects, void* argument);
    bool renderToolPanel();
    bool layerAcceptsItemType(int32_t itemType, const Layer* layer);
    bool layerAcceptsAssetType(int32_t assetType, const Layer* layer);
    bool setLayerType(Layer* layer);
    bool toolItemType(int32_t tool, int32_t& itemType);
    bool onImportAsset(const std::string& path, Asset*& asset);
    bool createItemForAsset(Asset* asset, Layer* layer, Identifiable*& item, const std::string& itemName);

private:
    bool claim(const std::string& name, std::type_index type);
    template <typename F> void each(F&& call);
    template <typename F> bool any(F&& answer);

    std::unordered_map<std::string, std::type_index> typesByName;
    std::unordered_map<std::type_index, std::string> namesByType;
    std::unordered_map<std::type_index, ExpansionBase*> registered;
    std::unordered_map<std::type_index, std::unique_ptr<ExpansionBase>> owned;
};

} // namespace Tulm::Studio
