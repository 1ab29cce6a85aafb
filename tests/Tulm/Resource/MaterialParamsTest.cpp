/*
 * Checks that writes to a material instance are recorded when the material accepts them, and that
 * a duplicate can be rebuilt from that record. One probe instance of the shared unlit material
 * first takes refused writes, then accepted ones; it is then duplicated, and the duplicate is
 * duplicated again. The record lives beside the Filament object, so cleaning up has to deal with
 * both.
 */
#include "Tulm/Resource/MaterialParams.h"

#include "SharedContext.h"

#include <filament/Engine.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/TextureSampler.h>

#include <gtest/gtest.h>

using Tulm::MaterialParams;
namespace math = filament::math;

TEST(MaterialParams, RecordsOnlyWritesTheMaterialTakes) {
    Tulm::Context* context = sharedContext();
    const filament::Material* unlit = context->findMaterial("::unlit");
    ASSERT_NE(unlit, nullptr);
    filament::MaterialInstance* mi = MaterialParams::create(unlit, "probe");
    // Refusals come back as false, not as a Filament failure: an unknown name, a wrong type, a
    // sampler mixed up with a value, and null arguments.
    EXPECT_FALSE(MaterialParams::set(mi, "nope", 1.0f));
    EXPECT_FALSE(MaterialParams::set(mi, "tint", 1.0f)) << "tint is a float4";
    EXPECT_FALSE(MaterialParams::set(mi, "baseColor", math::float4{1, 1, 1, 1})) << "a sampler";
    EXPECT_FALSE(MaterialParams::set(mi, "tint", context->whiteTexture, filament::TextureSampler()));
    EXPECT_FALSE(MaterialParams::set(mi, "baseColor", nullptr, filament::TextureSampler()));
    EXPECT_FALSE(MaterialParams::set(mi, nullptr, 1.0f));
    EXPECT_FALSE(MaterialParams::set<float>(nullptr, "opacity", 1.0f));
    EXPECT_EQ(MaterialParams::recordedCount(mi), 0u);

    EXPECT_TRUE(MaterialParams::set(mi, "opacity", 0.25f));
    EXPECT_TRUE(MaterialParams::set(mi, "opacity", 0.5f)); // replaces the first
    EXPECT_TRUE(MaterialParams::set(mi, "tint", filament::RgbaType::sRGB, math::float4{1, 0, 0, 1}));
    EXPECT_TRUE(MaterialParams::set(mi, "baseColor", context->whiteTexture, filament::TextureSampler()));
    MaterialParams::setDepthWrite(mi, false);
    MaterialParams::setDoubleSided(mi, true);
    // Five and not six: opacity, tint, baseColor, depth write and double-sidedness, with the
    // second opacity taking the place of the first.
    EXPECT_EQ(MaterialParams::recordedCount(mi), 5u);

    // A duplicate is a new instance of the same material, under the same name, with the same writes.
    filament::MaterialInstance* copy = MaterialParams::duplicate(mi);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, mi);
    EXPECT_EQ(copy->getMaterial(), unlit);
    EXPECT_STREQ(copy->getName(), "probe");
    EXPECT_EQ(MaterialParams::recordedCount(copy), 5u);
    // Duplicating a duplicate shows that the copy received a full record of its own.
    filament::MaterialInstance* second = MaterialParams::duplicate(copy);
    EXPECT_EQ(MaterialParams::recordedCount(second), 5u);
    EXPECT_EQ(MaterialParams::duplicate(nullptr), nullptr);
    EXPECT_EQ(MaterialParams::create(nullptr, "x"), nullptr);

    filament::Engine& engine = *context->getEngine();
    MaterialParams::destroy(engine, mi);
    EXPECT_EQ(MaterialParams::recordedCount(mi), 0u);
    // Filament knows nothing of the record, so forget drops it first and the engine then destroys
    // the instance; destroy does both in one call.
    MaterialParams::forget(second);
    engine.destroy(second);
    MaterialParams::destroy(engine, copy);
    MaterialParams::destroy(engine, nullptr);
}
