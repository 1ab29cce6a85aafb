/*
 * Clones, shares and tears down the Filament objects behind one model. One hierarchy walk and one
 * renderable builder serve both instances and copies: nodes are cloned first, then material
 * instances and skinning buffers are duplicated or shared, then renderable components are built on
 * the new entities, and the animator is cloned last. The lists refer to one another by index, so a
 * cloned list keeps the order and length of its source, with null in the gaps. Instances and
 * copies requested before the asset has a root, or while it is loading, stay empty until
 * `fillInstances` runs. Teardown takes entities first, ahead of the buffers and materials they
 * draw with.
 */
#include "Tulm/Resource/ModelAsset.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Resource/AnimatorImpl.h"
#include "Tulm/Resource/IndexBufferDescriptor.h"
#include "Tulm/Resource/MaterialParams.h"
#include "Tulm/Resource/ModelAssetInstance.h"
#include "Tulm/Resource/SkinningBuffer.h"
#include "Tulm/Resource/VertexBufferDescriptor.h"

#include <filament/Box.h>
#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/TransformManager.h>
#include <tsl/robin_map.h>
#include <tsl/robin_set.h>
#include <utils/EntityManager.h>
#include <utils/NameComponentManager.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace Tulm {

namespace {

using filament::Engine;
using filament::RenderableManager;
using filament::TransformManager;
using utils::Entity;
using EntityMap = tsl::robin_map<Entity, uint32_t>;

// Takes an entity apart in order: its engine components, then its name, and last the id itself.
// The id goes back to the entity manager only once nothing is attached to it, since a recycled id
// must not inherit old components.
void destroyEntity(Engine& engine, utils::NameComponentManager* names, Entity e) {
    if (e.isNull()) {
        return;
    }
    engine.destroy(e);
    if (names && names->hasComponent(e)) {
        names->removeComponent(e);
    }
    utils::EntityManager::get().destroy(e);
}

// Inverts the entity list, from entity to index, so that the hierarchy walk can place a child it
// meets. Null entries are skipped, and `emplace` keeps the first index if an entity is listed
// twice.
EntityMap entityMap(const std::vector<Entity>& entities) {
    EntityMap map(16);
    for (size_t i = 0; i < entities.size(); ++i) {
        if (!entities[i].isNull()) {
            map.emplace(entities[i], uint32_t(i));
        }
    }
    return map;
}

void copyName(utils::NameComponentManager* names, Entity from, Entity to) {
    // A name the target already has is kept.
    if (!names || !names->hasComponent(from) || names->hasComponent(to)) {
        return;
    }
    const char* name = names->getName(names->getInstance(from));
    names->addComponent(to);
    names->setName(names->getInstance(to), name ? name : "");
}

// Clones the hierarchy under `sourceRoot` below `newRoot`: out[i] becomes the clone of entities[i] (0 when it is
// not reachable), with the same local transform and name. Children are visited depth first, the last listed
// first.
void cloneHierarchy(Engine& engine, utils::NameComponentManager* names, Entity newRoot, Entity sourceRoot,
                    const std::vector<Entity>& entities, const EntityMap& map, std::vector<Entity>& out) {
    TransformManager& tm = engine.getTransformManager();
    utils::EntityManager& em = utils::EntityManager::get();
    out.assign(entities.size(), Entity());
    // Each stack entry is a pair of indices into `entities`, the node and its parent, where -1
    // stands for the root. With A (0) under the root and B (1) under A, {-1,-1} pushes {0,-1},
    // which makes out[0] below `newRoot` and pushes {1,0}, which makes out[1] below out[0].
    std::vector<std::pair<int64_t, int64_t>> stack{{-1, -1}};
    std::vector<Entity> children;
    while (!stack.empty()) {
        const auto [i, p] = stack.back();
        stack.pop_back();
        Entity from, to;
        if (i < 0) {
            // The new root gets a transform of its own before any child is made, because the
            // children name it as their parent. It starts as identity: the source root's transform
            // is not carried over.
            if (!tm.hasComponent(newRoot)) {
                tm.create(newRoot);
            }
            from = sourceRoot;
            to = newRoot;
        } else {
            if (!out[size_t(i)].isNull()) {
                continue;
            }
            from = entities[size_t(i)];
            to = em.create();
            out[size_t(i)] = to;
            // Taken by value, because the `create` below adds a component to the same manager and
            // a reference into its storage might not survive that. A source without a transform
            // counts as identity.
            const filament::math::mat4f local =
                tm.hasComponent(from) ? tm.getTransform(tm.getInstance(from)) : filament::math::mat4f();
            // The parent's clone already exists here, as children are pushed only while their
            // parent is being handled.
            tm.create(to, tm.getInstance(p < 0 ? newRoot : out[size_t(p)]), local);
        }
        copyName(names, from, to);
        if (!tm.hasComponent(from)) {
            continue;
        }
        // Looked up after the clone's component was created, since adding components can
        // invalidate instances taken earlier.
        const TransformManager::Instance ti = tm.getInstance(from);
        children.resize(tm.getChildCount(ti));
        // `getChildren` returns how many it wrote, so the second resize drops unused places.
        children.resize(tm.getChildren(ti, children.data(), children.size()));
        for (Entity child : children) {
            auto it = map.find(child);
            if (it == map.end()) {
                // A loader's asset lists every entity below its root; skip a stray one rather than fail.
                Logger::warn("ModelAsset::cloneHierarchy() -> entity below the root is not in the asset : {}",
                             child.getId());
                continue;
            }
            stack.emplace_back(int64_t(it->second), i);
        }
    }
}

// Bundles the lists one build reads, so that an asset, a copy and an instance can each mix their
// own lists with borrowed ones. It holds references only and must not outlive the call it is
// passed to. Callers fill it by position, so the order of the fields matters.
struct RenderableSources {
    const std::vector<Entity>& entities;
    const std::vector<filament::MaterialInstance*>& materialInstances;
    const std::vector<filament::VertexBuffer*>& vertexBuffers;
    const std::vector<filament::IndexBuffer*>& indexBuffers;
    const std::vector<SkinningBuffer*>& skinningBuffers;
    const std::vector<ModelAsset::Skin>& skins;
    const std::vector<ModelAsset::Primitive>& primitives;
    const std::vector<ModelAsset::Renderable>& records;
};

// Checks that both buffer indices are in range and lead to non-null buffers, and that the type is
// one of the three accepted. The material instance is left out on purpose of the result: the
// builder simply sets no material when that index leads nowhere.
bool validPrimitive(const RenderableSources& s, uint32_t index) {
    if (index >= s.primitives.size()) {
        return false;
    }
    const ModelAsset::Primitive& p = s.primitives[index];
    return p.vertexBuffer < s.vertexBuffers.size() && s.vertexBuffers[p.vertexBuffer] &&
           p.indexBuffer < s.indexBuffers.size() && s.indexBuffers[p.indexBuffer] &&
           (p.type == 0 || p.type == 1 || p.type == 4);
}

// Builds one renderable component per record on the record's entity and lists the entities in record order. A
// record whose entity, primitives or buffers are missing gets no component; its place in the list is kept.
void buildRenderableComponents(Engine& engine, const RenderableSources& s, std::vector<Entity>& out) {
    RenderableManager& rm = engine.getRenderableManager();
    out.clear();
    out.reserve(s.records.size());
    for (const ModelAsset::Renderable& record : s.records) {
        // An index out of range becomes a null entity, which is still pushed so that place i in
        // `out` belongs to record i.
        const Entity entity = record.entity < s.entities.size() ? s.entities[record.entity] : Entity();
        out.push_back(entity);
        const bool valid = !entity.isNull() && !record.primitives.empty() &&
                           std::all_of(record.primitives.begin(), record.primitives.end(),
                                       [&](uint32_t k) { return validPrimitive(s, k); });
        if (!valid) {
            if (!entity.isNull()) {
                Logger::warn("ModelAsset::buildRenderables() -> renderable record refers to missing geometry : {}",
                             record.entity);
            }
            continue;
        }
        RenderableManager::Builder builder(record.primitives.size());
        for (size_t k = 0; k < record.primitives.size(); ++k) {
            const ModelAsset::Primitive& p = s.primitives[record.primitives[k]];
            filament::IndexBuffer* ib = s.indexBuffers[p.indexBuffer];
            // The primitive's own part of the index buffer, kept inside the buffer.
            const size_t total = ib->getIndexCount();
            // Both values are clamped so that the range never passes the end of the buffer. With
            // 36 indices, an offset of 30 and a count of 12, the count becomes 6; a count of 0
            // also gives 6. An offset of 40 becomes 36, which leaves a count of 0.
            const size_t offset = std::min<size_t>(p.indexOffset, total);
            const size_t count = p.indexCount == 0 ? total - offset : std::min<size_t>(p.indexCount, total - offset);
            builder.geometry(k, RenderableManager::PrimitiveType(p.type), s.vertexBuffers[p.vertexBuffer], ib, offset,
                             count);
            if (p.materialInstance < s.materialInstances.size() && s.materialInstances[p.materialInstance]) {
                builder.material(k, s.materialInstances[p.materialInstance]);
            }
        }
        SkinningBuffer* bindTo = nullptr;
        // There are two ways to skin. With no skinning buffers at all, the component gets bones of
        // its own, provided the skin has between 1 and `MAX_BONE_COUNT` joints. Otherwise the
        // buffer at the skin's index is used, and a missing or null one leaves the renderable
        // unskinned.
        if (record.skin >= 0 && size_t(record.skin) < s.skins.size()) {
            size_t bones = s.skins[size_t(record.skin)].joints.size();
            if (s.skinningBuffers.empty()) {
                if (bones > 0 && bones <= SkinningBuffer::MAX_BONE_COUNT) {
                    builder.skinning(bones);
                }
            } else if (size_t(record.skin) < s.skinningBuffers.size() && s.skinningBuffers[size_t(record.skin)]) {
                bindTo = s.skinningBuffers[size_t(record.skin)];
                // Room for every bone the buffer hands over.
                builder.skinning(std::max<size_t>(bones, bindTo->getBoneCount()));
            }
        }
        if (record.morphTargetCount != 0) {
            builder.morphing(true);
        }
        filament::math::float3 half(float(record.bounds[3]), float(record.bounds[4]), float(record.bounds[5]));
        // Tested after narrowing to float, so extents too small for a float count as empty too. A
        // box that is flat in only one or two directions is left as it is.
        if (half.x == 0.0f && half.y == 0.0f && half.z == 0.0f) {
            // Filament refuses an empty box when culling or shadows are on.
            half = filament::math::float3(1e-4f);
        }
        builder.boundingBox({{float(record.bounds[0]), float(record.bounds[1]), float(record.bounds[2])}, half})
            .culling(true)
            .castShadows(true)
            .receiveShadows(true);
        // A refused renderable is logged and skipped, so that the other records still get built.
        // Its entity stays in `out`, and the skinning and morph steps below are passed over
        // because they need the component.
        try {
            builder.build(engine, entity);
        } catch (...) {
            Logger::warn("ModelAsset::buildRenderables() -> Filament refused the renderable : {}", record.entity);
            continue;
        }
        if (bindTo) {
            bindTo->bind(entity);
        }
        if (record.morphTargetCount != 0) {
            rm.setMorphWeights(rm.getInstance(entity),
                               filament::math::float4(record.morphWeights[0], record.morphWeights[1],
                                                      record.morphWeights[2], record.morphWeights[3]));
        }
    }
}

// Makes a fresh buffer of equal bone count for each slot. A null slot stays null, since skins find
// their buffer by position.
std::vector<SkinningBuffer*> newSkinningBuffers(Engine& engine, const std::vector<SkinningBuffer*>& from) {
    std::vector<SkinningBuffer*> made(from.size(), nullptr);
    for (size_t i = 0; i < from.size(); ++i) {
        if (from[i]) {
            made[i] = SkinningBuffer::create(engine, from[i]->getBoneCount(), true);
        }
    }
    return made;
}

// Duplicates slot by slot, because primitives refer to material instances by index and the same
// primitive records are used for every clone.
std::vector<filament::MaterialInstance*> duplicates(const std::vector<filament::MaterialInstance*>& from) {
    std::vector<filament::MaterialInstance*> made(from.size(), nullptr);
    for (size_t i = 0; i < from.size(); ++i) {
        made[i] = MaterialParams::duplicate(from[i]);
    }
    return made;
}

// The entities of one release, reused from call to call.
tsl::robin_set<Entity>& releaseSet() {
    // There is a single set for all assets, so a release must not begin while another is still
    // walking it.
    static tsl::robin_set<Entity> set(16);
    return set;
}

} // namespace

// A null context gives a null engine, with which `fill`, `fillCopy`, `buildRenderables` and
// `release` return at once.
ModelAsset::ModelAsset(Context* context)
    : engine(context ? context->getEngine() : nullptr), names(context ? context->getNameManager() : nullptr) {}

ModelAsset::ModelAsset(filament::Engine* engine, utils::NameComponentManager* names) : engine(engine), names(names) {}

// Instances go before `release` because their renderables draw from this asset's buffers and may
// use its material instances. Afterwards the links are cut both ways: copies forget this asset,
// and if this asset is itself a copy, it leaves its source's list.
ModelAsset::~ModelAsset() {
    // Each instance clears its own slot as it goes.
    for (size_t i = 0; i < instances.size(); ++i) {
        // A slot is null if its instance was deleted earlier, and deleting null does nothing. The
        // instance's destructor only writes null into its slot, so the vector does not change size
        // during the loop.
        delete instances[i];
    }
    instances.clear();
    release(mask);
    for (ModelAsset* copy : copies) {
        copy->source = nullptr;
    }
    if (source) {
        auto& list = source->copies;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

void ModelAsset::release(uint32_t m) {
    if (!engine) {
        return;
    }
    Engine& e = *engine;
    // Entities come first so that no renderable is left using a buffer, texture or material
    // instance when those are destroyed below.
    if (m & ENTITIES) {
        // The root, the node list and the renderable list can overlap. Gathering them in a set
        // keeps an id from being destroyed a second time after it has been given back.
        tsl::robin_set<Entity>& set = releaseSet();
        set.clear();
        if (!root.isNull()) {
            set.insert(root);
        }
        for (Entity x : entities) {
            if (!x.isNull()) {
                set.insert(x);
            }
        }
        for (Entity x : renderables) {
            if (!x.isNull()) {
                set.insert(x);
            }
        }
        for (Entity x : set) {
            destroyEntity(e, names, x);
        }
        set.clear();
        root = Entity();
        entities.clear();
        renderables.clear();
    }
    // From here on, a clear bit leaves both the objects and the list alone. `COPY_MASK` is 0x1 +
    // 0x20 + 0x80 + 0x100 = 0x1a1, so releasing a copy with it skips this block.
    if (m & VERTEX_BUFFERS) {
        for (auto* x : vertexBuffers) {
            e.destroy(x);
        }
        vertexBuffers.clear();
    }
    if (m & INDEX_BUFFERS) {
        for (auto* x : indexBuffers) {
            e.destroy(x);
        }
        indexBuffers.clear();
    }
    if (m & BUFFER_OBJECTS) {
        for (auto* x : bufferObjects) {
            e.destroy(x);
        }
        bufferObjects.clear();
    }
    if (m & TEXTURES) {
        for (auto* x : textures) {
            e.destroy(x);
        }
        textures.clear();
    }
    if (m & MATERIAL_INSTANCES) {
        for (auto* x : materialInstances) {
            MaterialParams::destroy(e, x);
        }
        materialInstances.clear();
    }
    if (m & MATERIALS) {
        for (auto* x : materials) {
            // Caught for each material separately, so one refusal does not keep the rest from
            // being released.
            try {
                e.destroy(x);
            } catch (...) {
                // Filament refuses a material whose instances somebody else still holds.
                Logger::warn("ModelAsset::release() -> material still has instances : {}",
                             x && x->getName() ? x->getName() : "");
            }
        }
        materials.clear();
    }
    if (m & ANIMATOR) {
        delete animator;
        animator = nullptr;
    }
    if (m & SKINNING_BUFFERS) {
        for (SkinningBuffer* x : skinningBuffers) {
            SkinningBuffer::destroy(x);
        }
        skinningBuffers.clear();
    }
    if (m & DESCRIPTORS) {
        for (VertexBufferDescriptor* x : vertexDescriptors) {
            delete x;
        }
        for (IndexBufferDescriptor* x : indexDescriptors) {
            delete x;
        }
        vertexDescriptors.clear();
        indexDescriptors.clear();
    }
}

// The index is the length of the list, and deleted instances leave a null slot behind: after three
// instances with the second deleted, the next one gets index 3. If `fill` returns early, the
// instance stays empty and `flags` is not stored; the flags later given to `fillInstances` then
// apply.
ModelAssetInstance* ModelAsset::createInstance(uint32_t flags) {
    auto* instance = new ModelAssetInstance();
    instance->engine = engine;
    instance->asset = this;
    instance->index = uint32_t(instances.size());
    instances.push_back(instance);
    fill(*instance, flags);
    return instance;
}

// Does nothing without a root or an engine, while loading, or on an instance already filled, so it
// can be called repeatedly. The steps depend on their order, as the renderable builder reads the
// entities, material instances and skinning buffers set before it.
void ModelAsset::fill(ModelAssetInstance& instance, uint32_t f) {
    if (root.isNull() || loading || instance.isFilled() || !engine) {
        return;
    }
    const EntityMap map = entityMap(entities);
    instance.root = utils::EntityManager::get().create();
    cloneHierarchy(*engine, names, instance.root, root, entities, map, instance.entities);
    // Sharing copies the pointers only. The flag is kept in `instance.flags`, where the destructor
    // reads it to leave the shared objects alone.
    instance.materialInstances =
        (f & ModelAssetInstance::SHARES_MATERIALS) ? materialInstances : duplicates(materialInstances);
    instance.engine = engine;
    instance.names = names;
    if (!skinningBuffers.empty()) {
        instance.skinningBuffers =
            (f & ModelAssetInstance::SHARES_ANIMATOR) ? skinningBuffers : newSkinningBuffers(*engine, skinningBuffers);
    }
    // Vertex and index buffers are the asset's own, so a filled instance must be gone before they
    // are destroyed.
    buildRenderableComponents(*engine,
                     {instance.entities, instance.materialInstances, vertexBuffers, indexBuffers,
                      instance.skinningBuffers, skins, primitives, renderableRecords},
                     instance.renderables);
    if (!(f & ModelAssetInstance::SHARES_ANIMATOR) && animator) {
        instance.animator = animator->clone(&instance);
    }
    // Stored last, with the filled bit added: a request of 0x4 becomes 0x5.
    instance.flags = f | ModelAssetInstance::FILLED;
}

// `loading` has to be cleared first, because `fill` and `fillCopy` return early while it is set.
// Those already filled are passed over, and null slots of deleted instances are skipped.
void ModelAsset::fillInstances(uint32_t flags) {
    loading = false;
    for (ModelAsset* copy : copies) {
        fillCopy(*copy);
    }
    for (ModelAssetInstance* instance : instances) {
        if (instance) {
            fill(*instance, flags);
        }
    }
}

// The copy is registered before it is filled, so one made too early is still found by
// `fillInstances`. Until then its lists are empty and its name manager is null.
ModelAsset* ModelAsset::createCopy() {
    auto* copy = new ModelAsset(engine, nullptr);
    copy->source = this;
    copies.push_back(copy);
    fillCopy(*copy);
    return copy;
}

void ModelAsset::fillCopy(ModelAsset& copy) {
    // A copy is filled once, when this asset has something to copy.
    if (root.isNull() || loading || !copy.root.isNull() || !engine) {
        return;
    }
    const EntityMap map = entityMap(entities);
    copy.root = utils::EntityManager::get().create();
    cloneHierarchy(*engine, names, copy.root, root, entities, map, copy.entities);
    // Only pointers are copied here for materials, and likewise for the buffers and textures
    // below; they still belong to this asset. Buffer objects and descriptors are not passed on at
    // all.
    copy.materials = materials;
    copy.materialInstances = duplicates(materialInstances);
    copy.engine = engine;
    copy.names = names;
    copy.vertexBuffers = vertexBuffers;
    copy.indexBuffers = indexBuffers;
    copy.textures = textures;
    copy.skins = skins;
    copy.primitives = primitives;
    copy.renderableRecords = renderableRecords;
    std::copy(std::begin(bounds), std::end(bounds), std::begin(copy.bounds));
    if (!skinningBuffers.empty()) {
        copy.skinningBuffers = newSkinningBuffers(*engine, skinningBuffers);
    }
    buildRenderableComponents(*engine,
                     {copy.entities, copy.materialInstances, copy.vertexBuffers, copy.indexBuffers,
                      copy.skinningBuffers, copy.skins, copy.primitives, copy.renderableRecords},
                     copy.renderables);
    if (animator) {
        copy.animator = animator->clone(&copy);
    }
    // Replaces the default `OWNS_ALL`. With that left in place, the copy would destroy the
    // borrowed materials, buffers and textures when it goes.
    copy.mask = COPY_MASK;
}

// Entities, buffers, material instances and skins must be in place before this call. The earlier
// contents of `renderables` are replaced.
void ModelAsset::buildRenderables() {
    if (!engine) {
        return;
    }
    buildRenderableComponents(*engine,
                           {entities, materialInstances, vertexBuffers, indexBuffers, skinningBuffers, skins, primitives,
                            renderableRecords},
                           renderables);
}

// Empties the object lists so that a later `release` or the destructor finds nothing in them to
// destroy. The skins, primitives, renderable records, box, mask, instances and copies are kept.
void ModelAsset::reset() {
    root = Entity();
    entities.clear();
    renderables.clear();
    vertexBuffers.clear();
    indexBuffers.clear();
    bufferObjects.clear();
    textures.clear();
    materialInstances.clear();
    materials.clear();
    skinningBuffers.clear();
    vertexDescriptors.clear();
    indexDescriptors.clear();
    animator = nullptr;
}

} // namespace Tulm
