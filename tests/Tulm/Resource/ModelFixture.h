#pragma once

// A small model built by hand the way a loader fills a ModelAsset: under the root, node A (translated by 1 in x)
// holds node B; node C hangs under the root too; node D is listed but not under the root. One vertex buffer holds
// two quads side by side (left x from -1 to 0, right x from 0 to 1) and one shared index buffer their 12 indices.
// Record 0 draws the left quad on A (indices 0-5), record 1 the right quad on B (indices 6-11), each with its own
// "::unlit" material instance tinted through MaterialParams (left red, right green).
#include "Tulm/Core/Context.h"
#include "Tulm/Resource/AnimatorImpl.h"
#include "Tulm/Resource/MaterialParams.h"
#include "Tulm/Resource/ModelAsset.h"
#include "Tulm/Resource/ModelAssetInstance.h"

#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/TextureSampler.h>
#include <filament/TransformManager.h>
#include <filament/VertexBuffer.h>
#include <math/mat4.h>
#include <utils/EntityManager.h>
#include <utils/NameComponentManager.h>

#include <memory>
#include <string>
#include <vector>

namespace fixture {

// Counts what the asset asks of its animator, so tests see clones made and deleted.
struct AnimatorCounts {
    int clonesForCopies = 0;
    int clonesForInstances = 0;
    int deleted = 0;
};

class FakeAnimator : public Tulm::AnimatorImpl {
public:
    explicit FakeAnimator(AnimatorCounts* counts) : counts(counts) {}
    ~FakeAnimator() override { ++counts->deleted; }
    Tulm::AnimatorImpl* clone(Tulm::ModelAsset*) override {
        ++counts->clonesForCopies;
        return new FakeAnimator(counts);
    }
    Tulm::AnimatorImpl* clone(Tulm::ModelAssetInstance*) override {
        ++counts->clonesForInstances;
        return new FakeAnimator(counts);
    }
    void reset() override {}
    void apply(const std::string&, float) override {}
    void update() override {}
    float duration(const std::string&) const override { return 0.0f; }
    size_t animationCount() const override { return 0; }
    void animationNames(std::vector<std::string>& names) const override { names.clear(); }
    bool hasAnimation(const std::string&) const override { return false; }

    AnimatorCounts* counts;
};

inline filament::math::float4 red() {
    return {1, 0, 0, 1};
}
inline filament::math::float4 green() {
    return {0, 1, 0, 1};
}

// Fills `asset` (made for `context`) with the model above and answers its root. With `loaded` false the asset's
// root stays 0, as while a loader is still working; setting it later finishes the "load".
inline utils::Entity fill(Tulm::ModelAsset& asset, Tulm::Context* context, bool loaded = true) {
    using namespace filament;
    Engine& engine = *context->getEngine();
    static const float positions[] = {-1, -1, 0, 0, -1, 0, 0, 1, 0, -1, 1, 0, 0, -1, 0, 1, -1, 0, 1, 1, 0, 0, 1, 0};
    static const float uvs[] = {0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1};
    static const uint16_t indices[] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    VertexBuffer* vb = VertexBuffer::Builder()
                           .vertexCount(8)
                           .bufferCount(2)
                           .attribute(VertexAttribute::POSITION, 0, VertexBuffer::AttributeType::FLOAT3)
                           .attribute(VertexAttribute::UV0, 1, VertexBuffer::AttributeType::FLOAT2)
                           .build(engine);
    vb->setBufferAt(engine, 0, VertexBuffer::BufferDescriptor(positions, sizeof(positions)));
    vb->setBufferAt(engine, 1, VertexBuffer::BufferDescriptor(uvs, sizeof(uvs)));
    IndexBuffer* ib = IndexBuffer::Builder().indexCount(12).bufferType(IndexBuffer::IndexType::USHORT).build(engine);
    ib->setBuffer(engine, IndexBuffer::BufferDescriptor(indices, sizeof(indices)));
    asset.vertexBuffers = {vb};
    asset.indexBuffers = {ib};

    const Material* unlit = context->findMaterial("::unlit");
    for (const char* name : {"left", "right"}) {
        MaterialInstance* mi = Tulm::MaterialParams::create(unlit, name);
        Tulm::MaterialParams::set(mi, "baseColor", context->whiteTexture, TextureSampler());
        Tulm::MaterialParams::set(mi, "tint", name[0] == 'l' ? red() : green());
        Tulm::MaterialParams::set(mi, "opacity", 1.0f);
        asset.materialInstances.push_back(mi);
    }

    utils::EntityManager& em = utils::EntityManager::get();
    TransformManager& tm = engine.getTransformManager();
    utils::Entity root = em.create(), a = em.create(), b = em.create(), c = em.create(), d = em.create();
    tm.create(root);
    tm.create(a, tm.getInstance(root), math::mat4f::translation(math::float3{1, 0, 0}));
    tm.create(b, tm.getInstance(a), math::mat4f::translation(math::float3{0, 2, 0}));
    tm.create(c, tm.getInstance(root));
    tm.create(d);
    if (asset.names) {
        const char* names[] = {"A", "B", "C", "D"};
        utils::Entity nodes[] = {a, b, c, d};
        for (int i = 0; i < 4; ++i) {
            asset.names->addComponent(nodes[i]);
            asset.names->setName(asset.names->getInstance(nodes[i]), names[i]);
        }
    }
    asset.entities = {a, b, c, d};
    asset.primitives = {{0, 0, 0, 4, 0, 6}, {0, 0, 1, 4, 6, 6}};
    Tulm::ModelAsset::Renderable left, right;
    left.entity = 0;
    left.primitives = {0};
    left.bounds[0] = -0.5;
    left.bounds[3] = 0.5;
    left.bounds[4] = 1;
    right.entity = 1;
    right.primitives = {1};
    right.bounds[0] = 0.5;
    right.bounds[3] = 0.5;
    right.bounds[4] = 1;
    asset.renderableRecords = {left, right};
    asset.bounds[3] = asset.bounds[4] = 1;
    for (size_t r = 0; r < 2; ++r) {
        const Tulm::ModelAsset::Renderable& record = asset.renderableRecords[r];
        RenderableManager::Builder(1)
            .boundingBox({{float(record.bounds[0]), 0, 0}, {0.5f, 1, 1e-4f}})
            .geometry(0, RenderableManager::PrimitiveType::TRIANGLES, vb, ib, r * 6, 6)
            .material(0, asset.materialInstances[r])
            .build(engine, asset.entities[record.entity]);
        asset.renderables.push_back(asset.entities[record.entity]);
    }
    asset.root = loaded ? root : utils::Entity();
    return root;
}

} // namespace fixture
