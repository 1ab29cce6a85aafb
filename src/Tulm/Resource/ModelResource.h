#pragma once

#include "Tulm/Resource/Resource.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Tulm {

class ModelInstanceResource;

// The frame that the model loaders' resources share (glTF and GLB, the formats read through Assimp): a model
// resource owns its ModelAsset, answers the model questions from it, keeps the two share options and the instance
// count, and makes instance resources. A loader's resource class adds how loading advances (`progress`,
// `update`) and what completion releases; it calls `complete` when the asset is whole, which fills the instances
// made while it was loading.
//
// Main thread only.
class ModelResource : public Resource {
public:
    // Flag bits: 0x1 to 0x4 belong to the loader's resource class.
    static constexpr uint32_t ANIMATOR_SHARE = 0x8;
    static constexpr uint32_t MATERIAL_SHARE = 0x10;
    static constexpr uint32_t COMPLETE = 0x20;

    // Takes the asset (null makes a resource without a model).
    explicit ModelResource(std::unique_ptr<ModelAsset> asset);
    // Instance resources still alive are detached first: they answer as having no resource from then on.
    ~ModelResource() override;

    int type() const override { return MODEL; }
    ModelAsset* asset() const override { return model.get(); }
    utils::Entity rootEntity() const override;
    const utils::Entity* entities() const override;
    size_t entityCount() const override;
    const utils::Entity* renderables() const override;
    size_t renderableCount() const override;
    bool boundingBox(Node::Bounds* bounds) const override;
    filament::MaterialInstance* const* materialInstances() const override;
    size_t materialInstanceCount() const override;
    // The asset's animator while "animator.share" is set or no instance was asked for yet; else null, since each
    // instance then drives its own.
    AnimatorImpl* animator() const override;
    float progress() override { return (flags & COMPLETE) ? 1.0f : 0.0f; }
    // Adds n to the instance count, lets loading advance once (so that a synchronous model completes here) and
    // writes n instance resources with indices 0 to n-1.
    size_t createInstances(Resource** out, size_t n) override;
    uint32_t instanceCount() const override { return instanceTotal; }
    bool hasInstances() const override { return instanceTotal != 0; }
    void setOption(const char* name) override;
    void clearOption(const char* name) override;
    bool hasOption(const char* name) const override;

    // ModelAssetInstance flags for instances made now: 0x4 with "animator.share", 0x2 with "material.share".
    uint32_t instanceFlags() const;
    uint32_t getFlags() const { return flags; }

protected:
    // Marks the resource complete and fills every instance and copy made so far.
    void complete();
    // Cuts the instance resources loose from this resource; a subclass that deletes the asset itself calls it
    // first, since the asset deletes the instances it still holds.
    void detachInstances();
    // Makes the instance resource of the call's `index`-th instance; loaders may return their own subclass.
    virtual ModelInstanceResource* makeInstance(ModelAssetInstance* instance, uint32_t index, uint32_t shareFlags);

    std::unique_ptr<ModelAsset> model;
    uint32_t flags = 0;
    uint32_t instanceTotal = 0;

private:
    friend class ModelInstanceResource;
    std::vector<ModelInstanceResource*> liveInstances;
};

// One placement of a model resource's asset: owns a ModelAssetInstance and forwards the model-wide questions (box,
// progress) to the resource that made it. It remembers the share options it was made under.
//
// Main thread only.
class ModelInstanceResource : public Resource {
public:
    ModelInstanceResource(ModelResource* source, ModelAssetInstance* instance, uint32_t index, uint32_t shareFlags);
    // Deletes its ModelAssetInstance (its slot in the asset's list empties).
    ~ModelInstanceResource() override;

    int type() const override { return MODEL; }
    ModelAssetInstance* instance() const override { return placement; }
    utils::Entity rootEntity() const override;
    const utils::Entity* entities() const override;
    size_t entityCount() const override;
    const utils::Entity* renderables() const override;
    size_t renderableCount() const override;
    bool boundingBox(Node::Bounds* bounds) const override;
    // The asset's list when made under "material.share", else the instance's own.
    filament::MaterialInstance* const* materialInstances() const override;
    size_t materialInstanceCount() const override;
    // Null when made under "animator.share" (the resource's animator drives it), else its own.
    AnimatorImpl* animator() const override;
    float progress() override;
    float update() override { return progress(); }
    bool isInstance() const override { return true; }
    bool isInstanceOf(const Resource* resource) const override { return resource && resource == source; }

    ModelResource* getSource() const { return source; }
    uint32_t getIndex() const { return index; }
    uint32_t getShareFlags() const { return shareFlags; }

private:
    friend class ModelResource;
    void detach();

    ModelResource* source;
    ModelAssetInstance* placement;
    uint32_t index;
    uint32_t shareFlags;
};

} // namespace Tulm
