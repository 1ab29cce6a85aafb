/*
 * Presents a model asset and its placements as resources, mostly by forwarding to the asset or
 * instance underneath. A model resource owns its asset and keeps a list of the instance resources
 * made from it. Each instance resource points back at its source, and whichever side goes first
 * cuts the link. Option bits choose whether new instances share the animator and the material
 * instances, and `complete` lets the asset fill whatever was requested before loading ended.
 */
#include "Tulm/Resource/ModelResource.h"

#include "Tulm/Resource/ModelAsset.h"
#include "Tulm/Resource/ModelAssetInstance.h"

#include <algorithm>
#include <cstring>

namespace Tulm {

namespace {

uint32_t optionBit(const char* name) {
    if (!name) {
        return 0;
    }
    if (std::strcmp(name, "animator.share") == 0) {
        return ModelResource::ANIMATOR_SHARE;
    }
    if (std::strcmp(name, "material.share") == 0) {
        return ModelResource::MATERIAL_SHARE;
    }
    return 0;
}

// The first three numbers are the centre and the last three the half extents: {0, 1, 0, 2, 1, 2}
// gives centre (0, 1, 0) and half extents (2, 1, 2).
void writeBounds(const double* box, Node::Bounds* bounds) {
    for (int i = 0; i < 3; ++i) {
        bounds->center[i] = box[i];
        bounds->halfExtent[i] = box[3 + i];
    }
}

} // namespace

ModelResource::ModelResource(std::unique_ptr<ModelAsset> asset) : model(std::move(asset)) {}

// Runs before the `model` member is destroyed, so the instance resources have dropped their
// pointers by the time the asset deletes its instances.
ModelResource::~ModelResource() {
    detachInstances();
}

void ModelResource::detachInstances() {
    // The asset deletes the instances it still holds: their resources must not reach them afterwards.
    for (ModelInstanceResource* r : liveInstances) {
        r->source = nullptr;
        r->placement = nullptr;
    }
    liveInstances.clear();
}

utils::Entity ModelResource::rootEntity() const {
    return model ? model->root : utils::Entity();
}

const utils::Entity* ModelResource::entities() const {
    return model && !model->entities.empty() ? model->entities.data() : nullptr;
}

size_t ModelResource::entityCount() const {
    return model ? model->entities.size() : 0;
}

const utils::Entity* ModelResource::renderables() const {
    return model && !model->renderables.empty() ? model->renderables.data() : nullptr;
}

size_t ModelResource::renderableCount() const {
    return model ? model->renderables.size() : 0;
}

bool ModelResource::boundingBox(Node::Bounds* bounds) const {
    if (!model || !bounds) {
        return false;
    }
    writeBounds(model->bounds, bounds);
    return true;
}

filament::MaterialInstance* const* ModelResource::materialInstances() const {
    return model && !model->materialInstances.empty() ? model->materialInstances.data() : nullptr;
}

size_t ModelResource::materialInstanceCount() const {
    return model ? model->materialInstances.size() : 0;
}

// Without animator sharing, the model's own animator is handed out only until the first instances
// are requested. After that each instance has its own, and this returns null.
AnimatorImpl* ModelResource::animator() const {
    if (!model || (!(flags & ANIMATOR_SHARE) && instanceTotal != 0)) {
        return nullptr;
    }
    return model->animator;
}

size_t ModelResource::createInstances(Resource** out, size_t n) {
    if (!model || !out || n == 0) {
        return 0;
    }
    // Counted before `update` runs. The count is not lowered when an instance goes away.
    instanceTotal += uint32_t(n);
    update();
    // Read once for the whole batch, so each resource made here records the same sharing bits.
    const uint32_t share = flags & (ANIMATOR_SHARE | MATERIAL_SHARE);
    for (size_t i = 0; i < n; ++i) {
        // The index is the position within this call and starts again at 0 for the next one,
        // unlike the asset's own instance index, which keeps growing.
        ModelInstanceResource* r = makeInstance(model->createInstance(instanceFlags()), uint32_t(i), share);
        if (r) {
            liveInstances.push_back(r);
        }
        out[i] = r;
    }
    return n;
}

ModelInstanceResource* ModelResource::makeInstance(ModelAssetInstance* instance, uint32_t index, uint32_t share) {
    return new ModelInstanceResource(this, instance, index, share);
}

void ModelResource::setOption(const char* name) {
    // An unknown or null name gives bit 0, which changes nothing here or in `clearOption`, and
    // makes `hasOption` return false.
    flags |= optionBit(name);
}

void ModelResource::clearOption(const char* name) {
    flags &= ~optionBit(name);
}

bool ModelResource::hasOption(const char* name) const {
    const uint32_t bit = optionBit(name);
    return bit != 0 && (flags & bit) != 0;
}

// Translates the resource's option bits into the instance's flag bits, which are separate sets of
// constants.
uint32_t ModelResource::instanceFlags() const {
    return ((flags & ANIMATOR_SHARE) ? ModelAssetInstance::SHARES_ANIMATOR : 0) |
           ((flags & MATERIAL_SHARE) ? ModelAssetInstance::SHARES_MATERIALS : 0);
}

// Instances still empty are filled with the options in force at this moment.
void ModelResource::complete() {
    flags |= COMPLETE;
    if (model) {
        model->fillInstances(instanceFlags());
    }
}

ModelInstanceResource::ModelInstanceResource(ModelResource* source, ModelAssetInstance* instance, uint32_t index,
                                             uint32_t shareFlags)
    : source(source), placement(instance), index(index), shareFlags(shareFlags) {}

// Deleting the placement also clears its slot in the asset, so the asset will not delete it again.
// If the source went first, `placement` is already null and `detach` has nothing to do.
ModelInstanceResource::~ModelInstanceResource() {
    delete placement;
    detach();
}

void ModelInstanceResource::detach() {
    if (source) {
        auto& list = source->liveInstances;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        source = nullptr;
    }
}

utils::Entity ModelInstanceResource::rootEntity() const {
    return placement ? placement->root : utils::Entity();
}

const utils::Entity* ModelInstanceResource::entities() const {
    return placement && !placement->entities.empty() ? placement->entities.data() : nullptr;
}

size_t ModelInstanceResource::entityCount() const {
    return placement ? placement->entities.size() : 0;
}

const utils::Entity* ModelInstanceResource::renderables() const {
    return placement && !placement->renderables.empty() ? placement->renderables.data() : nullptr;
}

size_t ModelInstanceResource::renderableCount() const {
    return placement ? placement->renderables.size() : 0;
}

// The box is the model's own; the placement's transform is not applied.
bool ModelInstanceResource::boundingBox(Node::Bounds* bounds) const {
    return source && source->boundingBox(bounds);
}

filament::MaterialInstance* const* ModelInstanceResource::materialInstances() const {
    // Follows the sharing bits recorded at creation, so changing the source's options later has no
    // effect here. Shared instances are read from the source and are gone once it is.
    if (shareFlags & ModelResource::MATERIAL_SHARE) {
        return source ? source->materialInstances() : nullptr;
    }
    return placement && !placement->materialInstances.empty() ? placement->materialInstances.data() : nullptr;
}

size_t ModelInstanceResource::materialInstanceCount() const {
    if (shareFlags & ModelResource::MATERIAL_SHARE) {
        return source ? source->materialInstanceCount() : 0;
    }
    return placement ? placement->materialInstances.size() : 0;
}

AnimatorImpl* ModelInstanceResource::animator() const {
    // A shared animator is not handed out here; it is reached through the source's `animator`.
    if ((shareFlags & ModelResource::ANIMATOR_SHARE) || !placement) {
        return nullptr;
    }
    return placement->animator;
}

float ModelInstanceResource::progress() {
    return source ? source->progress() : 0.0f;
}

} // namespace Tulm
