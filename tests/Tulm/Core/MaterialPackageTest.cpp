// The materials our build compiles load into a Filament engine and serve a renderable.
#include "EmbeddedResources.h"

#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/VertexBuffer.h>
#include <utils/EntityManager.h>

#include <gtest/gtest.h>

using namespace filament;

// The NOOP backend draws nothing and needs no graphics driver, yet the engine still parses the
// packages and builds its objects.
TEST(EmbeddedResources, EmbeddedMaterialsLoadOnNoopBackend) {
    Engine* engine = Engine::create(Engine::Backend::NOOP);
    ASSERT_NE(engine, nullptr);
    for (const char* name : {"materials/lit.filamat", "materials/unlit.filamat"}) {
        auto bytes = Tulm::EmbeddedResources::find(name);
        // Stops before an empty package reaches the builder; the name in the message tells which
        // material is missing.
        ASSERT_FALSE(bytes.empty()) << name;
        Material* material = Material::Builder().package(bytes.data(), bytes.size()).build(*engine);
        ASSERT_NE(material, nullptr) << name;
        // Each material is only loaded and dropped here; the lit one is built again below to serve
        // a renderable.
        engine->destroy(material);
    }

    auto lit = Tulm::EmbeddedResources::find("materials/lit.filamat");
    Material* material = Material::Builder().package(lit.data(), lit.size()).build(*engine);
    ASSERT_NE(material, nullptr);
    // Ties the name to the compiled material, since the setParameter call below depends on it.
    EXPECT_TRUE(material->hasParameter("opacity"));
    MaterialInstance* instance = material->createInstance();
    instance->setParameter("opacity", 1.0f);

    // Static, as the buffer descriptors below only point at this memory and the engine may read it
    // after the call returns.
    static const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    static const uint16_t indices[] = {0, 1, 2};
    VertexBuffer* vb = VertexBuffer::Builder()
                           .vertexCount(3)
                           .bufferCount(1)
                           .attribute(VertexAttribute::POSITION, 0, VertexBuffer::AttributeType::FLOAT3)
                           .build(*engine);
    vb->setBufferAt(*engine, 0, VertexBuffer::BufferDescriptor(positions, sizeof(positions)));
    IndexBuffer* ib =
        IndexBuffer::Builder().indexCount(3).bufferType(IndexBuffer::IndexType::USHORT).build(*engine);
    ib->setBuffer(*engine, IndexBuffer::BufferDescriptor(indices, sizeof(indices)));
    utils::Entity entity = utils::EntityManager::get().create();
    // Centre and half extents: the box spans 0 to 1 in x and y, just around the triangle, with a
    // little depth because the triangle itself is flat. build attaches the component to the
    // entity, which the second check confirms.
    auto result = RenderableManager::Builder(1)
                      .boundingBox({{0.5f, 0.5f, 0}, {0.5f, 0.5f, 0.01f}})
                      .material(0, instance)
                      .geometry(0, RenderableManager::PrimitiveType::TRIANGLES, vb, ib)
                      .build(*engine, entity);
    EXPECT_EQ(result, RenderableManager::Builder::Success);
    EXPECT_TRUE(engine->getRenderableManager().hasComponent(entity));

    // The renderable goes first because it refers to the buffers and the instance, and the
    // instance goes before its material. The engine is last, as it made them all.
    engine->destroy(entity);
    utils::EntityManager::get().destroy(entity);
    engine->destroy(vb);
    engine->destroy(ib);
    engine->destroy(instance);
    engine->destroy(material);
    Engine::destroy(&engine);
}

// A lookup that finds nothing gives an empty result instead of failing, so callers have to test
// for it.
TEST(EmbeddedResources, UnknownNameIsEmptyAndNamesAreListed) {
    EXPECT_TRUE(Tulm::EmbeddedResources::find("no/such/file").empty());
    auto names = Tulm::EmbeddedResources::names();
    EXPECT_NE(std::find(names.begin(), names.end(), "materials/unlit.filamat"), names.end());
}
