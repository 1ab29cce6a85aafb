/*
 * Tests who owns what in a model asset, its instances and its copies, by counting destructions and
 * probing which objects survive. Most tests let the fixture fill an asset by hand, make instances
 * from it, and then delete the parts in different orders. A release mask decides which kinds of
 * object go, and the flags given to createInstance decide what is cloned and what is borrowed.
 * Since the engine is shared between tests, whatever a release leaves behind is cleaned up by the
 * test itself. The last test applies the same mask idea to a renderable bundle.
 */
#include "Tulm/Resource/ModelAsset.h"

#include "EmbeddedResources.h"
#include "ModelFixture.h"
#include "SharedContext.h"
#include "Tulm/Resource/IndexBufferDescriptor.h"
#include "Tulm/Resource/ModelAssetInstance.h"
#include "Tulm/Resource/RenderableBundle.h"
#include "Tulm/Resource/SkinningBuffer.h"
#include "Tulm/Resource/VertexBufferDescriptor.h"

#include <filament/BufferObject.h>
#include <filament/Engine.h>
#include <filament/Material.h>
#include <filament/RenderableManager.h>
#include <filament/Texture.h>
#include <filament/TransformManager.h>
#include <utils/EntityManager.h>
#include <utils/NameComponentManager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace filament;
using Tulm::ModelAssetInstance;

namespace {

// Counts entity destructions while it is registered.
struct DestroyedEntities : utils::EntityManager::Listener {
    // The entity manager keeps a plain pointer to this object, so registration is tied to its
    // lifetime; where it is declared decides which destructions are seen.
    DestroyedEntities() { utils::EntityManager::get().registerListener(this); }
    ~DestroyedEntities() { utils::EntityManager::get().unregisterListener(this); }
    // Repeated reports are kept, so count can tell an entity destroyed twice from one destroyed
    // once.
    void onEntitiesDestroyed(size_t n, const utils::Entity* entities) noexcept override {
        all.insert(all.end(), entities, entities + n);
    }
    size_t count(utils::Entity e) const { return size_t(std::count(all.begin(), all.end(), e)); }
    std::vector<utils::Entity> all;
};

// An index descriptor that says when it goes.
class CountedIndices : public Tulm::IndexBufferDescriptor {
public:
    // Holds no index data and serves ownership checks alone. The counter is borrowed and must
    // outlive the descriptor, whose destructor writes to it.
    explicit CountedIndices(int* deleted) : deleted(deleted) {}
    ~CountedIndices() override { ++*deleted; }
    void* data() override { return nullptr; }
    const void* data() const override { return nullptr; }
    uint32_t count() const override { return 0; }
    uint32_t byteSize() const override { return 0; }
    uint32_t elementSize() const override { return 4; }
    Tulm::BufferComponent indexType() const override { return Tulm::BufferComponent::UINT; }
    void* storage() override { return nullptr; }
    void reserve(uint64_t) override {}
    int* deleted;
};

// Builds a separate material from the embedded package, because the release test lets the asset
// destroy it. The context's own "::unlit" is used by other tests and must survive.
Material* ownMaterial(Engine& engine) {
    const auto package = Tulm::EmbeddedResources::find("materials/unlit.filamat");
    return Material::Builder().package(package.data(), package.size()).build(engine);
}

bool isAlive(utils::Entity e) {
    return utils::EntityManager::get().isAlive(e);
}

// Probing destroys what is still alive. For buffers and textures Filament looks the pointer up in its lists before
// it touches the object, and refuses one that is already gone with a precondition failure.
template <typename T> bool alive(Engine& engine, T* object) {
    // A false from the engine and a thrown precondition failure both count as gone. Since a
    // successful probe destroys the object, each one can be probed only once.
    try {
        return engine.destroy(object);
    } catch (...) {
        return false;
    }
}

// The context outlasts a single test, while gtest makes a new fixture object, and so new counts,
// for each. Assets are locals of the test bodies, so their animators are deleted before the counts
// they write to.
class ModelAssetFixture : public ::testing::Test {
protected:
    Tulm::Context* context = sharedContext();
    Engine& engine = *context->getEngine();
    fixture::AnimatorCounts counts;
};

} // namespace

using ModelAsset = ModelAssetFixture;

// Fills one asset per mask with an object of each kind, releases by the mask, and checks that
// exactly the chosen kinds are gone.
TEST_F(ModelAsset, ReleaseDestroysExactlyTheKindsInTheMask) {
    // The bits, as checked below: 0x1 entities, 0x2 vertex buffers, 0x4 index buffers, 0x8 buffer
    // objects, 0x10 materials, 0x20 material instances, 0x40 textures, 0x80 animator, 0x100
    // skinning buffers, 0x200 descriptors. 0x10 appears only together with 0x20, because Filament
    // wants a material's instances destroyed before the material. 0x3ef is everything except
    // materials.
    const uint32_t masks[] = {0x80, 0x1, 0x2 | 0x4, 0x8 | 0x40, 0x20, 0x30, 0x100, 0x200, 0x3ef, 0x3ff};
    for (uint32_t mask : masks) {
        SCOPED_TRACE(mask);
        Tulm::ModelAsset asset(context);
        fixture::fill(asset, context);
        // Handles are copied out before the release, which empties the asset's lists and its root
        // for the kinds it destroys.
        const utils::Entity root = asset.root;
        const std::vector<utils::Entity> nodes = asset.entities;
        VertexBuffer* vb = asset.vertexBuffers[0];
        IndexBuffer* ib = asset.indexBuffers[0];
        BufferObject* bo = BufferObject::Builder().size(16).build(engine);
        asset.bufferObjects = {bo};
        Texture* texture = Texture::Builder().width(1).height(1).build(engine);
        asset.textures = {texture};
        Material* material = ownMaterial(engine);
        asset.materials = {material};
        MaterialInstance* own = Tulm::MaterialParams::create(material, "own");
        // One recorded write is enough to give this instance a non-zero count, which later serves
        // as its sign of life.
        Tulm::MaterialParams::set(own, "opacity", 0.5f);
        asset.materialInstances.push_back(own);
        const std::vector<MaterialInstance*> instances = asset.materialInstances;
        asset.animator = new fixture::FakeAnimator(&counts);
        // The null entry makes the release walk over an empty place in the list.
        asset.skinningBuffers = {Tulm::SkinningBuffer::create(engine, 2), nullptr};
        int descriptorsDeleted = 0;
        asset.indexDescriptors = {new CountedIndices(&descriptorsDeleted), new CountedIndices(&descriptorsDeleted)};
        asset.vertexDescriptors = {new Tulm::VertexBufferDescriptorHalfHalf()};

        // Registered only after the setup, and checked before the manual cleanup below, so the
        // counts belong to the release.
        DestroyedEntities destroyed;
        asset.release(mask);

        EXPECT_EQ(!isAlive(root), bool(mask & 0x1));
        for (utils::Entity e : nodes) {
            EXPECT_EQ(!isAlive(e), bool(mask & 0x1));
            // Listed once as a node and once as a renderable, destroyed once.
            EXPECT_EQ(destroyed.count(e), (mask & 0x1) ? 1u : 0u);
        }
        EXPECT_EQ(asset.entities.empty() && asset.renderables.empty() && asset.root.isNull(), bool(mask & 0x1));
        EXPECT_EQ(counts.deleted, (mask & 0x80) ? 1 : 0);
        EXPECT_EQ(descriptorsDeleted, (mask & 0x200) ? 2 : 0);
        EXPECT_EQ(asset.skinningBuffers.empty(), bool(mask & 0x100));
        EXPECT_EQ(asset.materialInstances.empty(), bool(mask & 0x20));

        // What is left is alive: probe (and so destroy) it, the material instances before their materials.
        EXPECT_EQ(alive(engine, vb), !(mask & 0x2));
        EXPECT_EQ(alive(engine, ib), !(mask & 0x4));
        EXPECT_EQ(alive(engine, bo), !(mask & 0x8));
        EXPECT_EQ(alive(engine, texture), !(mask & 0x40));
        // A destroyed material instance cannot be probed (Filament reads it first); its record tells instead.
        for (MaterialInstance* mi : instances) {
            // The two fixture instances carry three recorded writes and the own one carries one,
            // so a count of zero means that the record was dropped.
            EXPECT_EQ(Tulm::MaterialParams::recordedCount(mi) != 0, !(mask & 0x20));
            if (!(mask & 0x20)) {
                Tulm::MaterialParams::destroy(engine, mi);
            }
        }
        EXPECT_EQ(alive(engine, material), !(mask & 0x10));
        // From here the test destroys what the mask spared. An entity needs two steps: the engine
        // removes its components, then the entity manager retires the entity itself.
        if (!(mask & 0x1)) {
            for (utils::Entity e : nodes) {
                engine.destroy(e);
                utils::EntityManager::get().destroy(e);
            }
            utils::EntityManager::get().destroy(root);
        }
        if (!(mask & 0x80)) {
            delete asset.animator;
        }
        if (!(mask & 0x100)) {
            Tulm::SkinningBuffer::destroy(asset.skinningBuffers[0]);
        }
        if (!(mask & 0x200)) {
            delete asset.vertexDescriptors[0];
            delete asset.indexDescriptors[0];
            delete asset.indexDescriptors[1];
        }
        // The asset may still point at objects the probes have just destroyed, so it is reset
        // before its destructor runs at the end of the pass. This is the asset's own reset, unlike
        // the unique_ptr resets in the tests below, which delete the asset.
        asset.reset();
        // Deleting the spared animator above also raised the count, so it goes back to zero for
        // the next mask.
        counts = {};
    }
}

// Follows three instances of one asset through creation, the loss of the middle one, and the end
// of the asset.
TEST_F(ModelAsset, InstancesCloneTheHierarchyAndKeepTheirSlots) {
    auto asset = std::make_unique<Tulm::ModelAsset>(context);
    fixture::fill(*asset, context);
    asset->animator = new fixture::FakeAnimator(&counts);
    TransformManager& tm = engine.getTransformManager();
    RenderableManager& rm = engine.getRenderableManager();
    utils::NameComponentManager* names = context->getNameManager();
    ASSERT_NE(names, nullptr);

    ModelAssetInstance* made[3];
    for (uint32_t i = 0; i < 3; ++i) {
        made[i] = asset->createInstance(0);
        EXPECT_EQ(made[i]->index, i);
        EXPECT_TRUE(made[i]->isFilled());
    }
    const ModelAssetInstance& one = *made[0];
    // The list keeps the asset's order and length, with a null place for a node that was not
    // cloned, so a record's entity index means the same node in the asset and in the instance.
    ASSERT_EQ(one.entities.size(), 4u);
    const utils::Entity a = one.entities[0], b = one.entities[1], c = one.entities[2];
    EXPECT_TRUE(one.entities[3].isNull()) << "D is not below the root";
    EXPECT_NE(a, asset->entities[0]);
    EXPECT_EQ(tm.getParent(tm.getInstance(a)), one.root);
    EXPECT_EQ(tm.getParent(tm.getInstance(b)), a);
    EXPECT_EQ(tm.getParent(tm.getInstance(c)), one.root);
    // getTransform is relative to the parent, so B's clone must carry the same 2 in y, whatever
    // its place in the world.
    EXPECT_EQ(tm.getTransform(tm.getInstance(b)), tm.getTransform(tm.getInstance(asset->entities[1])));
    EXPECT_STREQ(names->getName(names->getInstance(b)), "B");
    EXPECT_EQ(one.renderables, (std::vector<utils::Entity>{a, b}));
    EXPECT_TRUE(rm.hasComponent(a) && rm.hasComponent(b) && !rm.hasComponent(c));

    // Own material instances: duplicates of the asset's, recorded writes and all; own animators.
    ASSERT_EQ(one.materialInstances.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        const MaterialInstance* source = asset->materialInstances[k];
        const MaterialInstance* mine = one.materialInstances[k];
        EXPECT_NE(mine, source);
        EXPECT_EQ(mine->getMaterial(), source->getMaterial());
        EXPECT_STREQ(mine->getName(), source->getName());
        // Three writes per instance come from the fixture: baseColor, tint and opacity.
        EXPECT_EQ(Tulm::MaterialParams::recordedCount(mine), 3u);
    }
    // Having duplicates is not enough; the cloned renderable must also be bound to its own one and
    // not to the asset's.
    EXPECT_EQ(rm.getMaterialInstanceAt(rm.getInstance(b), 0), one.materialInstances[1]);
    EXPECT_EQ(counts.clonesForInstances, 3);
    EXPECT_NE(one.animator, nullptr);

    // Destroying instance 1 of 3 leaves its slot empty; indices are never reused.
    const std::vector<utils::Entity> gone = made[1]->entities;
    delete made[1];
    EXPECT_EQ(asset->instances[1], nullptr);
    EXPECT_EQ(counts.deleted, 1);
    for (utils::Entity e : gone) {
        EXPECT_FALSE(isAlive(e));
    }
    // Slots 0 to 2 have been handed out, so the next index is 3 even though slot 1 is empty.
    EXPECT_EQ(asset->createInstance(0)->index, 3u);
    asset->fillInstances(0); // skips the empty slot and the filled ones
    EXPECT_EQ(counts.clonesForInstances, 4);

    asset.reset();
    EXPECT_FALSE(isAlive(a));
    // One deletion came from instance 1 earlier; slots 0, 2 and 3 add three and the asset's
    // animator one, which makes 5.
    EXPECT_EQ(counts.deleted, 4 + 1) << "three instance clones and the asset's own animator";
}

// Compares an instance that clones everything with ones that borrow from the asset, and checks
// that deleting a borrower leaves the borrowed objects intact.
TEST_F(ModelAsset, SharingInstancesTakeTheAssetsObjects) {
    auto asset = std::make_unique<Tulm::ModelAsset>(context);
    fixture::fill(*asset, context);
    asset->animator = new fixture::FakeAnimator(&counts);
    Tulm::ModelAsset::Skin skin;
    skin.name = "skin";
    skin.inverseBindMatrices.resize(3);
    skin.joints = {0, 1, 2};
    skin.targets = {1};
    asset->skins.push_back(skin);
    // Record 1, the quad on B, is tied to skin 0 by index. The skin's three joints match the three
    // bones of the skinning buffer at the same index.
    asset->renderableRecords[1].skin = 0;
    asset->skinningBuffers = {Tulm::SkinningBuffer::create(engine, 3)};

    ModelAssetInstance* own = asset->createInstance(0);
    ModelAssetInstance* shared =
        asset->createInstance(ModelAssetInstance::SHARES_MATERIALS | ModelAssetInstance::SHARES_ANIMATOR);
    EXPECT_EQ(shared->materialInstances, asset->materialInstances);
    EXPECT_EQ(shared->skinningBuffers, asset->skinningBuffers);
    // A sharing instance holds no animator pointer at all, so the clone count below stays at 1,
    // from the own instance.
    EXPECT_EQ(shared->animator, nullptr);
    EXPECT_EQ(counts.clonesForInstances, 1);

    // The own instance skins through a buffer of its own with the same bones; the sharing one through the asset's.
    ASSERT_EQ(own->skinningBuffers.size(), 1u);
    ASSERT_NE(own->skinningBuffers[0], nullptr);
    EXPECT_NE(own->skinningBuffers[0], asset->skinningBuffers[0]);
    EXPECT_EQ(own->skinningBuffers[0]->getBoneCount(), 3u);
    EXPECT_EQ(own->skinningBuffers[0]->getRenderables(), std::vector<utils::Entity>{own->entities[1]});
    Tulm::SkinningBuffer* assetBones = asset->skinningBuffers[0];
    // Only the sharing instance's B is listed, since the own instance feeds from a separate
    // buffer.
    EXPECT_EQ(assetBones->getRenderables(), std::vector<utils::Entity>{shared->entities[1]});

    delete shared;
    EXPECT_TRUE(assetBones->getRenderables().empty()) << "the asset's buffer stops feeding a destroyed instance";
    // The asset's material instances are still there for it (and another sharing instance) to use.
    for (MaterialInstance* mi : asset->materialInstances) {
        EXPECT_EQ(Tulm::MaterialParams::recordedCount(mi), 3u);
    }
    // Without SHARES_ANIMATOR this instance clones an animator even though it borrows the
    // materials.
    ModelAssetInstance* again = asset->createInstance(ModelAssetInstance::SHARES_MATERIALS);
    EXPECT_EQ(again->materialInstances, asset->materialInstances);
    EXPECT_EQ(counts.deleted, 0);
    asset.reset();
    // The clones of the own and the second borrowing instance plus the asset's animator make 3.
    // The deleted borrower had none, which is why the count was still 0 before.
    EXPECT_EQ(counts.deleted, 3);
}

// Instances and copies may be requested before the root is set. They start empty and are filled by
// a later fillInstances, once each.
TEST_F(ModelAsset, InstancesAndCopiesMadeWhileLoadingAreFilledLater) {
    auto asset = std::make_unique<Tulm::ModelAsset>(context);
    // The fixture builds everything but leaves asset->root null, and the returned root is kept to
    // finish the load by hand.
    const utils::Entity root = fixture::fill(*asset, context, false);
    ModelAssetInstance* early = asset->createInstance(0);
    std::unique_ptr<Tulm::ModelAsset> copy(asset->createCopy());
    EXPECT_FALSE(early->isFilled());
    EXPECT_TRUE(early->entities.empty() && copy->entities.empty());
    EXPECT_EQ(copy->source, asset.get());

    asset->root = root; // loading finished
    // The animator has to be in place before the fill, because the fill is what clones it for the
    // instance and the copy.
    asset->animator = new fixture::FakeAnimator(&counts);
    asset->fillInstances(0);
    EXPECT_TRUE(early->isFilled());
    EXPECT_EQ(early->renderables.size(), 2u);
    ASSERT_EQ(copy->entities.size(), 4u);
    asset->fillInstances(0);
    EXPECT_EQ(counts.clonesForInstances, 1) << "filled once";
    EXPECT_EQ(counts.clonesForCopies, 1) << "filled once";

    // The copy shares buffers and records, and owns only what it made.
    EXPECT_EQ(copy->mask, Tulm::ModelAsset::COPY_MASK);
    EXPECT_EQ(copy->vertexBuffers, asset->vertexBuffers);
    EXPECT_EQ(copy->indexBuffers, asset->indexBuffers);
    EXPECT_EQ(copy->primitives.size(), 2u);
    EXPECT_NE(copy->materialInstances, asset->materialInstances);
    EXPECT_EQ(copy->bounds[3], 1.0);
    const utils::Entity copied = copy->renderables[1];
    EXPECT_TRUE(engine.getRenderableManager().hasComponent(copied));

    // The asset may go first: the copy is told and still cleans up only its own objects.
    VertexBuffer* shared = asset->vertexBuffers[0];
    asset.reset();
    EXPECT_EQ(copy->source, nullptr);
    EXPECT_TRUE(isAlive(copied));
    copy.reset();
    EXPECT_FALSE(isAlive(copied));
    EXPECT_FALSE(alive(engine, shared)) << "gone with the asset, once";
}

// Makes an instance from an asset with bad indices: a faulty record must neither stop the others
// nor shift their places.
TEST_F(ModelAsset, RecordsWithMissingPartsAndStrayChildren) {
    Tulm::ModelAsset asset(context);
    fixture::fill(asset, context);
    TransformManager& tm = engine.getTransformManager();
    // A child below the root that the asset does not list, and records that point past the lists.
    const utils::Entity stray = utils::EntityManager::get().create();
    tm.create(stray, tm.getInstance(asset.entities[2]));
    Tulm::ModelAsset::Renderable badPrimitive = asset.renderableRecords[0];
    // Entity 2 is valid, but primitive 7 is past the two in the list, so that renderable gets no
    // component. Entity 40 is past the four nodes, so its place is null.
    badPrimitive.entity = 2;
    badPrimitive.primitives = {7};
    Tulm::ModelAsset::Renderable badEntity = asset.renderableRecords[0];
    badEntity.entity = 40;
    asset.renderableRecords.push_back(badPrimitive);
    asset.renderableRecords.push_back(badEntity);
    // Primitive 1 starts at index 6 of 12, which leaves 6 to draw; the renderable must still be
    // built.
    asset.primitives[1].indexCount = 1000; // past the buffer: cut to it

    ModelAssetInstance* instance = asset.createInstance(0);
    // One place per record, two good and two bad, so positions in this list match positions among
    // the records.
    ASSERT_EQ(instance->renderables.size(), 4u);
    RenderableManager& rm = engine.getRenderableManager();
    EXPECT_TRUE(rm.hasComponent(instance->renderables[1]));
    EXPECT_FALSE(rm.hasComponent(instance->renderables[2]));
    EXPECT_TRUE(instance->renderables[3].isNull());
    EXPECT_EQ(std::count(instance->entities.begin(), instance->entities.end(), stray), 0);
    // The asset does not list this entity, so the test has to destroy it.
    engine.destroy(stray);
    utils::EntityManager::get().destroy(stray);
}

// The first bundle has its entity bit cleared and must leave both entities alive; the second keeps
// the default mask and must destroy the node.
TEST(RenderableBundle, ReleasesWhatItOwns) {
    Tulm::Context* context = sharedContext();
    Engine& engine = *context->getEngine();
    utils::EntityManager& em = utils::EntityManager::get();
    const utils::Entity node = em.create();
    {
        Tulm::RenderableBundle bundle(context);
        bundle.entity = em.create();
        bundle.secondEntity = node; // the node owns it
        bundle.mask &= ~Tulm::RenderableBundle::ENTITIES;
        bundle.vertexBuffer = VertexBuffer::Builder()
                                  .vertexCount(3)
                                  .bufferCount(1)
                                  .attribute(VertexAttribute::POSITION, 0, VertexBuffer::AttributeType::FLOAT3)
                                  .build(engine);
        bundle.indexBuffer = IndexBuffer::Builder().indexCount(3).build(engine);
        IndexBuffer* ib = bundle.indexBuffer;
        // Releasing a single bit destroys that object and nulls its pointer, so the later release
        // by the full mask finds nothing there to destroy again.
        bundle.release(Tulm::RenderableBundle::VERTEX_BUFFER);
        EXPECT_EQ(bundle.vertexBuffer, nullptr);
        EXPECT_EQ(bundle.indexBuffer, ib);
        const utils::Entity first = bundle.entity;
        bundle.release(bundle.mask);
        // The mask no longer has the entity bit, so both entities survive this release and the
        // first one is destroyed by hand.
        EXPECT_TRUE(isAlive(first) && isAlive(node));
        EXPECT_EQ(bundle.indexBuffer, nullptr);
        em.destroy(first);
    }
    EXPECT_TRUE(isAlive(node));
    // Registered after the first bundle is gone, so the count covers the second bundle alone.
    DestroyedEntities destroyed;
    {
        Tulm::RenderableBundle bundle(context);
        bundle.entity = bundle.secondEntity = node;
    }
    EXPECT_EQ(destroyed.count(node), 1u) << "the same entity in both places goes once";
    EXPECT_FALSE(isAlive(node));
}
