/*
 * Keeps a stage's 3D map node and environment light in step with their referenced assets and shows
 * them while the stage is current. `update` first follows the map, applies a pending visibility
 * change, then follows the light and finally places both. Resources are loaded on demand and owned
 * by the asset, while the node and light made from them belong to this appendix. Two tables shared
 * by all stages remember which lights are stage lights and what each scene showed before, so that
 * its own light can come back.
 */
#include "studio/ar/AppendixARStage.h"

#include "studio/ar/ARReferences.h"
#include "studio/ar/ARTypeFactories.h"
#include "studio/ar/AppendixARProject.h"
#include "studio/ar/PathFinderConfigAR.h"
#include "studio/document/Asset.h"
#include "studio/document/ModelResourceMaker.h"
#include "studio/document/Project.h"
#include "studio/document/Stage.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Draw/IBL.h"
#include "Tulm/Resource/Resource.h"
#include "Tulm/Resource/ResourceManager.h"
#include "Tulm/Scene/Node.h"
#include "Tulm/Scene/Scene.h"

#include <tsl/robin_map.h>
#include <tsl/robin_set.h>

#include <memory>

namespace Tulm::Studio::IntegrationUI {

namespace {

// The category mask of the objects of Object layers (1 << layer type 1), which the views' layer filters read.
constexpr uint32_t kObjectCategory = 2;
// State bits that make an asset unusable here: changed on disk, file missing, load failed, removed.
constexpr uint32_t kUnusable = Asset::ReloadRequested | Asset::FileMissing | Asset::LoadFailed | Statable::Removed;

// The stage lights alive now, and per scene the light it had before a stage light took its place: a stage
// without a light of its own gives the scene back its own environment, not none.
tsl::robin_set<const Tulm::SceneElement*>& stageLights() {
    static tsl::robin_set<const Tulm::SceneElement*> lights;
    return lights;
}

tsl::robin_map<const Tulm::Scene*, Tulm::SceneElement*>& sceneLights() {
    static tsl::robin_map<const Tulm::Scene*, Tulm::SceneElement*> lights;
    return lights;
}

// Saves the shown light just when it is not a stage light. With own light E, showing A saves E;
// going from A to B saves nothing, as A is a stage light; a null `light` then brings back E.
// Saving A instead would lose the scene's own environment.
void showLight(Tulm::Scene& scene, Tulm::Context& context, Tulm::IBL* light) {
    Tulm::SceneElement* shown = scene.getIBL();
    if (light) {
        if (shown != light) {
            if (!stageLights().contains(shown)) {
                sceneLights()[&scene] = shown;
            }
            scene.setIBL(light);
        }
        return;
    }
    if (shown && stageLights().contains(shown)) {
        auto it = sceneLights().find(&scene);
        Tulm::SceneElement* own = it != sceneLights().end() ? it->second : nullptr;
        // The saved light may have been destroyed since it was stored, so it is put back only if
        // the context still knows it as live.
        scene.setIBL(own && context.isLive(own) ? own : nullptr);
    }
}

void setCategory(Tulm::Node& node, uint32_t category) {
    // The category fills the top eight bits and the low 24 stay: mask 0x01FFFFFF with category 2
    // becomes 0x02FFFFFF. Bits of a category above 255 would be shifted out.
    node.visibilityMask = (node.visibilityMask & 0x00FFFFFFu) | (category << 24);
}

} // namespace

AppendixARStage::~AppendixARStage() {
    removeMapNode();
    removeStageLight();
}

TypeFactoryBase* AppendixARStage::typeFactory() const {
    return &AppendixARStageTypeFactory::instance();
}

// The stage's own configuration wins while its reference is live, then the project's. The
// project's pointer comes back as stored, so the caller checks that it is alive before following
// it.
PathFinderConfigAR* AppendixARStage::effectivePathFinderConfig(const Stage* stage) {
    if (!stage) {
        return nullptr;
    }
    const auto* own = static_cast<const AppendixARStage*>(stage->findAppendix(typeid(AppendixARStage)));
    if (PathFinderConfigAR* config = own ? liveTargetOf<PathFinderConfigAR>(own->pathFinderConfig) : nullptr) {
        return config;
    }
    const Project* project = stage->project();
    const auto* global =
        project ? static_cast<const AppendixARProject*>(project->findAppendix(typeid(AppendixARProject))) : nullptr;
    return global ? global->pathFinderConfig : nullptr;
}

void AppendixARStage::setShowMap(bool show) {
    if (show == mapShown) {
        return;
    }
    mapShown = show;
    pendingFlags |= ShowMapChanged;
}

bool AppendixARStage::isCurrentStage() const {
    const Stage* stage = owner ? owner->asStage() : nullptr;
    const Project* project = stage ? stage->project() : nullptr;
    return project && project->selection().currentStage() == stage;
}

bool AppendixARStage::isAssetUsable(Asset* asset) {
    if (!asset) {
        return false;
    }
    // Refreshed first, so that the test below sees the asset's present state bits.
    asset->refreshState();
    return (asset->state & kUnusable) == 0;
}

void AppendixARStage::setAssetLoadFailed(Asset* asset, bool failed) {
    if (asset) {
        asset->state = failed ? (asset->state | Asset::LoadFailed) : (asset->state & ~Asset::LoadFailed);
    }
}

void AppendixARStage::update() {
    if (!owner || !owner->asStage()) {
        return;
    }
    followMap();
    // Runs after `followMap`, so a node made in this update gets its visibility at once. Without a
    // node the bit stays pending until there is one.
    if ((pendingFlags & ShowMapChanged) && map3d) {
        map3d->setActive(mapShown);
        map3d->flags |= Tulm::Base::ACTIVITY_CHANGED;
        pendingFlags &= ~ShowMapChanged;
        touch();
    }
    followLight();
    place();
}

Tulm::Resource* AppendixARStage::loadedResource(Asset* asset) {
    if (Tulm::Resource* resource = asset->resource()) {
        return resource;
    }
    Project* project = owner ? owner->project() : nullptr;
    Tulm::ResourceManager* resources = project && project->context ? project->context->getResourceManager() : nullptr;
    // The engine gets the path's own bytes: a name stored decomposed must still open on a byte-comparing file
    // system.
    Tulm::Resource* loaded = resources ? resources->load(asset->filePath(), nullptr) : nullptr;
    if (!loaded) {
        Tulm::Logger::warn("AppendixARStage::update() -> failed to load : {}", asset->filePath());
        // The bit is part of `kUnusable`, so while it stays set `followAsset` stops before loading
        // and the failed load is not repeated on each update.
        setAssetLoadFailed(asset, true);
        return nullptr;
    }
    // The asset takes ownership here; later calls find the resource on it and return early.
    asset->setResource(std::unique_ptr<Tulm::Resource>(loaded));
    return loaded;
}

// Returns the resource to build from, or null when the caller has nothing to do. If the
// reference's `update` gives false, the present node or light stays; an unusable asset has it
// dropped.
Tulm::Resource* AppendixARStage::followAsset(Reference& reference, void (AppendixARStage::*drop)()) {
    if (!reference.update()) {
        return nullptr;
    }
    Asset* asset = liveAssetOf(reference);
    if (!isAssetUsable(asset)) {
        (this->*drop)();
        return nullptr;
    }
    // An asset without a resource is about to get a new one, so whatever was built from an earlier
    // one goes first.
    if (!asset->resource()) {
        (this->*drop)();
    }
    return loadedResource(asset);
}

void AppendixARStage::followMap() {
    Tulm::Resource* resource = followAsset(map, &AppendixARStage::removeMapNode);
    static ModelResourceMaker models;
    // A node that already shows this resource is kept. If instantiation failed, `map3d` is null
    // and the next update tries again.
    if (!resource || (map3d && models.shows(*map3d, *resource))) {
        return;
    }
    removeMapNode();
    Project* project = owner->project();
    map3d = project && project->context ? models.instantiate(*project->context, *resource) : nullptr;
    if (map3d) {
        setCategory(*map3d, kObjectCategory);
        // A new node knows nothing of `mapShown`; setting the bit makes `update` apply it.
        pendingFlags |= ShowMapChanged;
    }
}

void AppendixARStage::followLight() {
    Tulm::Resource* resource = followAsset(ibl, &AppendixARStage::removeStageLight);
    if (!resource || (light && light->getResource() == resource)) {
        return;
    }
    removeStageLight();
    Project* project = owner->project();
    light = project && project->context ? Tulm::IBL::create(project->context, resource) : nullptr;
    if (light) {
        // The asset owns the resource: the light must not destroy it.
        light->flags |= Tulm::IBL::SHARED_RESOURCE;
        // Has to happen before `place` shows the light: `showLight` would otherwise take it for
        // the scene's own and save it as such.
        stageLights().insert(light);
    }
}

void AppendixARStage::place() {
    Stage* stage = owner->asStage();
    Project* project = stage->project();
    // A stage that is not current detaches its map but leaves the scene's light alone, since the
    // current stage's own `place` replaces or restores it.
    if (!isCurrentStage()) {
        if (map3d) {
            map3d->setParent(nullptr);
        }
        return;
    }
    if (map3d && stage->getNode() && map3d->getParent() != stage->getNode()) {
        map3d->setParent(stage->getNode());
    }
    if (project->scene && project->context) {
        // A null `light` is passed on purpose: it gives the scene back its own light after another
        // stage's.
        showLight(*project->scene, *project->context, light);
    }
}

void AppendixARStage::removeMapNode() {
    if (!map3d) {
        return;
    }
    map3d->setParent(nullptr);
    map3d->destroy();
    map3d = nullptr;
}

void AppendixARStage::removeStageLight() {
    if (!light) {
        return;
    }
    Project* project = owner ? owner->project() : nullptr;
    if (project && project->scene && project->context && project->scene->getIBL() == light) {
        // The scene must let go of the light before it is destroyed, and this must precede the
        // `erase` below: `showLight` restores the scene's own light only while the shown one is
        // still listed as a stage light.
        showLight(*project->scene, *project->context, nullptr);
    }
    stageLights().erase(light);
    light->destroy();
    light = nullptr;
}

} // namespace Tulm::Studio::IntegrationUI
