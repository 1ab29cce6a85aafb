/*
 * Passes editor events, drawing passes and questions on to the enabled expansions. An expansion
 * comes in through the header's `registerExpansion`, where `claim` reserves its name and type;
 * `registered` then holds the plain pointers the fan-outs walk, while `owned` keeps the objects
 * alive. Notifications and drawing go through `each`, yes-or-no questions through `any`. Once
 * `connectDocument` has run, the document's object and layer hooks lead into the same fan-outs.
 */
#include "studio/core/ExpansionRegistry.h"

#include "studio/core/StageTemplateRegistry.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"

namespace Tulm::Studio {

namespace IntegrationUI {

// Runs for every expansion made, so the default template is handed over again under the same name
// with each further one.
ExpansionBase::ExpansionBase() {
    StageTemplateRegistry::add(StageTemplateRegistry::kDefaultName, StageTemplateRegistry::defaultTemplate());
}

// Only a real change raises `enabledChanged`; setting the value it already has leaves the flag as
// it was.
void ExpansionBase::setEnabled(bool value) {
    if (enabled != value) {
        enabled = value;
        enabledChanged = true;
    }
}

} // namespace IntegrationUI

namespace {

// The load factor comes first because `rehash` takes it into account. With at least 16 buckets at
// 0.5, eight entries fit before the table has to grow.
template <typename Map> void reserveTable(Map& map) {
    map.max_load_factor(0.5f);
    map.rehash(16);
}

} // namespace

// The lambdas capture nothing and ask for `instance()` when they are called, so the document holds
// no pointer to the registry. The created-object hook gets references, so the pointers it passes
// on are never null.
void ExpansionRegistry::connectDocument() {
    using IntegrationUI::Layer;
    using IntegrationUI::Project;
    Project::setObjectCreatedHook([](Project& project, IntegrationUI::Identifiable& object) {
        instance().notifyObjectCreated(&project, &object);
    });
    IntegrationUI::LayerExpansionHooks hooks;
    hooks.acceptsItemType = [](int32_t itemType, const Layer* layer) {
        return instance().layerAcceptsItemType(itemType, layer);
    };
    hooks.acceptsAssetType = [](int32_t assetType, const Layer* layer) {
        return instance().layerAcceptsAssetType(assetType, layer);
    };
    hooks.setLayerType = [](Layer* layer) { return instance().setLayerType(layer); };
    Layer::setExpansionHooks(hooks);
}

// Built on the first call, so an expansion that registers from a static initialiser finds the
// registry ready whatever the order in which the source files are initialised.
ExpansionRegistry& ExpansionRegistry::instance() {
    static ExpansionRegistry registry;
    return registry;
}

ExpansionRegistry::ExpansionRegistry() {
    reserveTable(typesByName);
    reserveTable(namesByType);
    reserveTable(registered);
    reserveTable(owned);
}

ExpansionRegistry::~ExpansionRegistry() = default;

// Both tables are checked before either is written, so a refused claim leaves no half entry. With
// "a" claimed for type A, both "a" for type B and "b" for type A are refused.
bool ExpansionRegistry::claim(const std::string& name, std::type_index type) {
    if (typesByName.count(name) != 0 || namesByType.count(type) != 0) {
        return false;
    }
    typesByName.emplace(name, type);
    namesByType.emplace(type, name);
    return true;
}

// Goes from name to type to instance, and finds disabled expansions too. The second lookup can
// miss: the name is claimed before the instance is made, so a lookup from inside the expansion's
// own constructor gives null.
IntegrationUI::ExpansionBase* ExpansionRegistry::find(const std::string& name) const {
    auto type = typesByName.find(name);
    if (type == typesByName.end()) {
        return nullptr;
    }
    auto it = registered.find(type->second);
    return it == registered.end() ? nullptr : it->second;
}

// The order is that of the hash table, so no expansion may count on running before another.
// `isEnabled` is asked right before each call, so disabling an expansion during the walk spares it
// if its turn has not come. Registering an expansion from inside a call is not allowed: the
// insertion may rehash the table and invalidate the iterator.
template <typename F> void ExpansionRegistry::each(F&& call) {
    for (auto& [type, expansion] : registered) {
        if (expansion->isEnabled()) {
            call(*expansion);
        }
    }
}

// When two expansions would both answer true, the table's order decides which one is asked first,
// so their claims should not overlap. With none registered or enabled the answer is false.
template <typename F> bool ExpansionRegistry::any(F&& answer) {
    for (auto& [type, expansion] : registered) {
        if (expansion->isEnabled() && answer(*expansion)) {
            return true;
        }
    }
    return false;
}

// An expansion that is disabled at this moment is passed over, and the base `setEnabled` does not
// make up for it later.
void ExpansionRegistry::initializeAll() {
    each([](ExpansionBase& e) { e.initialize(); });
}
void ExpansionRegistry::update() {
    each([](ExpansionBase& e) { e.update(); });
}
void ExpansionRegistry::notifyObjectCreated(Project* project, Identifiable* object) {
    each([&](ExpansionBase& e) { e.onObjectCreated(project, object); });
}
void ExpansionRegistry::notifyProjectLoaded(Project* project) {
    each([&](ExpansionBase& e) { e.onProjectLoaded(project); });
}
void ExpansionRegistry::notifyProjectSaved(Project* project) {
    each([&](ExpansionBase& e) { e.onProjectSaved(project); });
}
void ExpansionRegistry::renderMainMenu() {
    each([](ExpansionBase& e) { e.renderMainMenu(); });
}
void ExpansionRegistry::renderWindowMenu() {
    each([](ExpansionBase& e) { e.renderWindowMenu(); });
}
void ExpansionRegistry::renderToolMenu() {
    each([](ExpansionBase& e) { e.renderToolMenu(); });
}
void ExpansionRegistry::renderToolBar() {
    each([](ExpansionBase& e) { e.renderToolBar(); });
}
void ExpansionRegistry::renderStatusBar() {
    each([](ExpansionBase& e) { e.renderStatusBar(); });
}
void ExpansionRegistry::renderHierarchy(void* view, Identifiable* object, int32_t flags) {
    each([&](ExpansionBase& e) { e.renderHierarchy(view, object, flags); });
}
void ExpansionRegistry::renderContextMenuHierarchy() {
    each([](ExpansionBase& e) { e.renderContextMenuHierarchy(); });
}
void ExpansionRegistry::renderContextMenuScene() {
    each([](ExpansionBase& e) { e.renderContextMenuScene(); });
}
void ExpansionRegistry::render() {
    each([](ExpansionBase& e) { e.render(); });
}
void ExpansionRegistry::buildDockLayout(uint32_t dockNodeId) {
    each([&](ExpansionBase& e) { e.buildDockLayout(dockNodeId); });
}

// Stopping at the first true matters here: the expansions after it are not handed an object that
// is already removed.
bool ExpansionRegistry::removeObject(void* holder, Identifiable* object) {
    return any([&](ExpansionBase& e) { return e.removeObject(holder, object); });
}
bool ExpansionRegistry::renderEditable(Identifiable* object, void* argument) {
    return any([&](ExpansionBase& e) { return e.renderEditable(object, argument); });
}
bool ExpansionRegistry::renderEditableMultiple(const std::vector<Identifiable*>& objects, void* argument) {
    return any([&](ExpansionBase& e) { return e.renderEditableMultiple(objects, argument); });
}
bool ExpansionRegistry::renderToolPanel() {
    return any([](ExpansionBase& e) { return e.renderToolPanel(); });
}
bool ExpansionRegistry::layerAcceptsItemType(int32_t itemType, const Layer* layer) {
    return any([&](ExpansionBase& e) { return e.layerAcceptsItemType(itemType, layer); });
}
bool ExpansionRegistry::layerAcceptsAssetType(int32_t assetType, const Layer* layer) {
    return any([&](ExpansionBase& e) { return e.layerAcceptsAssetType(assetType, layer); });
}
bool ExpansionRegistry::setLayerType(Layer* layer) {
    return any([&](ExpansionBase& e) { return e.setLayerType(layer); });
}
// `itemType` goes by reference to one expansion after another, so its value counts only when the
// result is true.
bool ExpansionRegistry::toolItemType(int32_t tool, int32_t& itemType) {
    return any([&](ExpansionBase& e) { return e.toolItemType(tool, itemType); });
}
bool ExpansionRegistry::onImportAsset(const std::string& path, Asset*& asset) {
    return any([&](ExpansionBase& e) { return e.onImportAsset(path, asset); });
}
bool ExpansionRegistry::createItemForAsset(Asset* asset, Layer* layer, Identifiable*& item,
                                           const std::string& itemName) {
    return any([&](ExpansionBase& e) { return e.createItemForAsset(asset, layer, item, itemName); });
}

} // namespace Tulm::Studio
