// Text and images in draw lists on the no-op back end: what `addText` and `addImage` write into the text and image
// buffers (counts, ranges, style words, anchors, bounds), which font instance a text draws with, how texts of one
// font merge into one primitive, and how the image pool is reused from frame to frame.
#include "SharedContext.h"

#include "Tulm/Draw/DrawListBuffer.h"
#include "Tulm/Draw/detail/DrawListImpl.h"
#include "Tulm/Text/ArteryFont.h"
#include "Tulm/Text/Font.h"
#include "Tulm/Text/FontRegistry.h"

#include <filament/Engine.h>
#include <filament/RenderableManager.h>
#include <filament/Texture.h>

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <cstring>
#include <string>
#include <vector>

using namespace filament::math;
using Tulm::DrawList;
using Tulm::DrawListStyle;
using Tulm::EncodedStyle;
using Tulm::Font;
using Tulm::TextVertex;

namespace {

void appendPng(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// A small distance-field font: size 10, distance range 4, ascender 8, descender -2, line height 12; 'A' is 5 wide
// with advance 6, nothing else (no replacement glyph), on one 8 x 8 RGBA page.
std::vector<uint8_t> smallFontFile() {
    Tulm::ArteryFont font;
    Tulm::ArteryFont::Variant v;
    v.metrics[0] = 10;
    v.metrics[1] = 4;
    v.metrics[2] = 1;
    v.metrics[3] = 0.8f;
    v.metrics[4] = -0.2f;
    v.metrics[5] = 1.2f;
    Tulm::ArteryFont::Glyph a;
    a.codePoint = 'A';
    a.planeRight = 0.5f;
    a.planeTop = 0.7f;
    a.imageRight = 4;
    a.imageTop = 4;
    a.advanceX = 0.6f;
    v.glyphs.push_back(a);
    font.variants.push_back(v);
    Tulm::ArteryFont::Image image;
    image.words[Tulm::ArteryFont::Image::WIDTH] = 8;
    image.words[Tulm::ArteryFont::Image::HEIGHT] = 8;
    image.words[Tulm::ArteryFont::Image::CHANNELS] = 4;
    image.words[Tulm::ArteryFont::Image::IMAGE_TYPE] = 7;
    std::vector<uint8_t> pixels(8 * 8 * 4, 200);
    stbi_write_png_to_func(appendPng, &image.data, 8, 8, 4, pixels.data(), 8 * 4);
    font.images.push_back(image);
    return font.write();
}

Font* smallFont(Tulm::Context& context, const char* name, bool atlas = true) {
    static const std::vector<uint8_t> file = smallFontFile();
    Font::Options options;
    options.replacementCodePoint = 0;
    options.atlas = atlas;
    return Tulm::FontRegistry::loadArteryFont(context, file.data(), file.size(), name, options);
}

class DrawListText : public ::testing::Test {
protected:
    void SetUp() override {
        context = sharedContext();
        list = DrawList::create(context);
    }
    void TearDown() override { context->destroy(list); }

    DrawList::Impl& impl() { return *list->impl(); }
    const DrawList::Buffer& text(int batch = 1) { return list->batchBuffer(batch, DrawList::TEXT); }
    const TextVertex* vertices(int batch = 1) {
        return reinterpret_cast<const TextVertex*>(text(batch).vertices.data);
    }
    void add(const std::string& s, const double3& anchor = double3(0.0), DrawList::TextBounds* bounds = nullptr) {
        list->addText(s.data(), s.size(), anchor, bounds);
    }

    Tulm::Context* context = nullptr;
    DrawList* list = nullptr;
};

TEST_F(DrawListText, TwoGlyphsAreTwoQuadsInOneRangeOfTheDefaultFont) {
    Font* font = Tulm::FontRegistry::defaultMTSDFFont(*context);
    ASSERT_EQ(impl().currentFont, font);
    list->pushStyleInt(DrawListStyle::TEXT_ANCHOR, 0);
    DrawList::TextBounds bounds;
    add("AB", double3(0.0), &bounds);

    const DrawList::Buffer& b = text();
    ASSERT_EQ(b.vertices.count, 8u);
    ASSERT_EQ(b.indices.count, 12u);
    ASSERT_EQ(b.ranges.count, 1u);
    const DrawList::DrawRange& r = b.ranges.data[0];
    EXPECT_EQ(r.indexOffset, 0u);
    EXPECT_EQ(r.indexCount, 12u);
    EXPECT_EQ(r.minIndex, 0u);
    EXPECT_EQ(r.maxIndex, 7u);
    EXPECT_EQ(r.primitiveType, 4u);
    ASSERT_NE(r.instance, nullptr);
    EXPECT_EQ(r.instance, impl().textInstances.at(font));
    EXPECT_TRUE(font->isPrepared()) << "the first text prepares its font";
    const uint32_t quad[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
    EXPECT_EQ(std::memcmp(b.indices.data, quad, sizeof(quad)), 0);

    // Anchored at the top left: the pen starts at x = 0 (the quads reach out by the distance field's margin)
    // and everything lies below y = 0 (y up); the bounds' centre is (w/2, -h/2).
    const float k = 12.0f / font->getMetrics().size;
    EXPECT_FLOAT_EQ(vertices()[0].offset[0], font->findGlyph('A')->quad.x0 * k);
    for (uint64_t i = 0; i < 8; ++i) {
        EXPECT_LE(vertices()[i].offset[1], 0.0f) << i;
    }
    EXPECT_GT(bounds.halfWidth, 0.0);
    EXPECT_GT(bounds.halfHeight, 0.0);
    EXPECT_DOUBLE_EQ(bounds.centerX, bounds.halfWidth);
    EXPECT_DOUBLE_EQ(bounds.centerY, -bounds.halfHeight);

    // Centred (the default anchor) on one line: the box is centred on the anchor.
    list->popStyle(1);
    add("AB", double3(0.0), &bounds);
    EXPECT_NEAR(bounds.centerX, 0.0, 1e-6);
    EXPECT_NEAR(bounds.centerY, 0.0, 1e-6);
    EXPECT_EQ(text().ranges.count, 2u);
}

TEST_F(DrawListText, EveryVertexCarriesTheStyleTheAnchorAndTheTextMode) {
    list->setTextMode(3);
    list->pushStyleColor(DrawListStyle::TEXT_COLOR, DrawListStyle::rgba(255, 255, 255, 128));
    list->pushStyleColor(DrawListStyle::OUTLINE_COLOR, DrawListStyle::rgba(255, 0, 0, 255));
    list->pushStyleFloat(DrawListStyle::OUTLINE_WIDTH, 2.0f);
    list->pushStyleFloat(DrawListStyle::SHADOW_WIDTH, 64.0f);
    list->pushStyleFloat(DrawListStyle::TEXT_SIZE, 20.0f);
    // The anchor goes through the current transform, w divided out.
    mat4 m = mat4::translation(double3(10.0, 0.0, 0.0));
    m[3][3] = 2.0;
    list->pushTransform(m, false);
    add("AB", double3(2.0, 4.0, 6.0));

    ASSERT_EQ(text().vertices.count, 8u);
    for (uint64_t i = 0; i < 8; ++i) {
        const TextVertex& v = vertices()[i];
        EXPECT_EQ(v.color, 0x80808080u);
        EXPECT_EQ(v.outlineColor, 0xFF0000FFu);
        EXPECT_EQ(v.shadowColor, EncodedStyle::packColor(DrawListStyle::rgba(0, 0, 0, 64)));
        EXPECT_FLOAT_EQ(v.anchor[0], 6.0f);
        EXPECT_FLOAT_EQ(v.anchor[1], 2.0f);
        EXPECT_FLOAT_EQ(v.anchor[2], 3.0f);
        EXPECT_EQ(v.size, 20.0f);
        EXPECT_EQ(v.outlineWidth, 8); // 2 / 64 x 255
        EXPECT_EQ(v.shadowWidth, 255);
        EXPECT_EQ(v.opacity, 255);
        EXPECT_EQ(v.mode, 96);
    }

    // Sizes and spacings follow the pixel scale; the size word stays the style's own.
    const float width20 = vertices()[7].offset[0] - vertices()[0].offset[0];
    list->endFrame();
    list->pushStyleFloat(DrawListStyle::TEXT_SIZE, 20.0f);
    list->pushStyleFloat(DrawListStyle::PIXEL_SCALE, 2.0f);
    add("AB");
    EXPECT_NEAR(vertices()[7].offset[0] - vertices()[0].offset[0], 2.0f * width20, 1e-3f);
    EXPECT_EQ(vertices()[0].size, 20.0f);
    EXPECT_EQ(vertices()[0].mode, 96) << "the text mode survives the reset";
}

TEST_F(DrawListText, TextsWithoutGlyphsAddNoGeometry) {
    Font* small = smallFont(*context, "test.small");
    list->pushFont(small);
    DrawList::TextBounds bounds;
    struct Case {
        const char* text;
        size_t length;
        float letterSpacing;
        double halfWidth; // pixels at the 12-pixel default size (1.2 pixels per font pixel)
    } cases[] = {
        {nullptr, 4, 0.0f, 0.0},
        {"A", 0, 0.0f, 0.0},
        // A missing code point (no replacement either) advances a fifth of the font's size: 2 font pixels.
        {"  ", 2, 0.0f, 2.4},
        {"Z", 1, 1.0f, 2.4}, // 2 x (1 + 1) font pixels
        {"\r", 1, 0.0f, 0.0},
    };
    for (const Case& c : cases) {
        bounds = {};
        list->pushStyleFloat(DrawListStyle::LETTER_SPACING, c.letterSpacing);
        list->addText(c.text, c.length, double3(0.0), &bounds);
        list->popStyle(1);
        EXPECT_EQ(text().vertices.count, 0u) << (c.text ? c.text : "null");
        EXPECT_EQ(text().ranges.count, 0u);
        EXPECT_NEAR(bounds.halfWidth, c.halfWidth, 1e-5) << (c.text ? c.text : "null");
    }
    add("A");
    EXPECT_EQ(text().vertices.count, 4u);
    EXPECT_EQ(text().ranges.data[0].instance, impl().textInstances.at(small));
}

TEST_F(DrawListText, FontsTheTextMaterialCannotSampleGiveBoundsOnly) {
    // A font prepared without an atlas (here an artery font asked for meshes) still lays out, so labels keep
    // their places, but adds no geometry.
    Font* mesh = smallFont(*context, "test.small.mesh", false);
    list->pushFont(mesh);
    DrawList::TextBounds bounds;
    add("AA", double3(0.0), &bounds);
    EXPECT_EQ(text().vertices.count, 0u);
    EXPECT_EQ(text().indices.count, 0u);
    EXPECT_EQ(text().ranges.count, 0u);
    EXPECT_GT(bounds.halfHeight, 0.0);
    EXPECT_EQ(impl().textInstances.at(mesh), nullptr);
    // The next font draws again.
    list->popFont(1);
    add("A");
    EXPECT_EQ(text().ranges.count, 1u);
}

TEST_F(DrawListText, TextsOfOneFontMergeIntoOnePrimitive) {
    Font* other = smallFont(*context, "test.small.other");
    Font* base = impl().defaultFont;
    filament::RenderableManager& rm = *context->getRenderableManager();
    auto primitives = [&] {
        list->buildRenderable(list->getEntity(), DrawList::BuildOptions());
        return rm.getPrimitiveCount(rm.getInstance(list->getEntity()));
    };
    add("A");
    add("B");
    add("C");
    EXPECT_EQ(primitives(), 1u);
    EXPECT_EQ(text().ranges.data[0].indexCount, 18u);

    list->endFrame();
    add("A");
    list->pushFont(other);
    add("A");
    list->popFont(1);
    add("A");
    EXPECT_EQ(primitives(), 3u);
    EXPECT_EQ(text().ranges.data[0].instance, impl().textInstances.at(base));
    EXPECT_EQ(text().ranges.data[1].instance, impl().textInstances.at(other));
    EXPECT_EQ(text().ranges.data[2].instance, impl().textInstances.at(base));
    EXPECT_EQ(impl().textInstances.size(), 2u) << "one instance per font, kept across texts";
}

TEST_F(DrawListText, ImagesAreQuadsWithInstancesFromAPool) {
    filament::Engine& engine = *context->getEngine();
    filament::Texture* texture = filament::Texture::Builder().width(2).height(2).build(engine);
    const float4 rect(0.0f, 0.0f, 1.0f, 1.0f);
    list->addImage(texture, false, {1, 2}, {4, 0}, {0, 3}, {1.0f, 0.5f, 0.0f, 1.0f}, rect);
    list->addImage(texture, false, {0, 0}, {1, 0}, {0, 1}, float4(1.0f), {0.25f, 0.5f, 0.75f, 1.0f});
    list->addImage(texture, true, {0, 0}, {1, 0}, {0, 1}, float4(1.0f), rect);

    const DrawList::Buffer& images = list->batchBuffer(1, DrawList::IMAGES);
    ASSERT_EQ(images.vertices.count, 8u);
    const uint32_t expected[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
    EXPECT_EQ(std::memcmp(images.indices.data, expected, sizeof(expected)), 0);
    const auto* v = reinterpret_cast<const DrawList::ImageVertex*>(images.vertices.data);
    const float corners[4][2] = {{1, 2}, {5, 2}, {1, 5}, {5, 5}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(v[k].position[0], corners[k][0]) << k;
        EXPECT_EQ(v[k].position[1], corners[k][1]) << k;
        EXPECT_EQ(v[k].position[2], 0.0001f);
        EXPECT_EQ(v[k].color, 0xFF0080FFu) << "no gamma, no premultiplication";
    }
    EXPECT_EQ(v[5].uv[0], 0.75f);
    EXPECT_EQ(v[5].uv[1], 0.5f);
    EXPECT_EQ(v[6].uv[0], 0.25f);
    EXPECT_EQ(v[6].uv[1], 1.0f);
    ASSERT_EQ(images.ranges.count, 2u);
    EXPECT_EQ(images.ranges.data[1].indexOffset, 6u);
    EXPECT_EQ(images.ranges.data[1].minIndex, 4u);
    EXPECT_EQ(images.ranges.data[1].maxIndex, 7u);

    const DrawList::Buffer& overlays = list->batchBuffer(1, DrawList::OVERLAY_IMAGES);
    ASSERT_EQ(overlays.vertices.count, 4u);
    EXPECT_EQ(reinterpret_cast<const DrawList::ImageVertex*>(overlays.vertices.data)[3].position[2], 0.9999f);

    // Three images, three instances; the next frame starts the pool over.
    filament::MaterialInstance* first = images.ranges.data[0].instance;
    EXPECT_NE(first, images.ranges.data[1].instance);
    EXPECT_NE(overlays.ranges.data[0].instance, images.ranges.data[1].instance);
    EXPECT_EQ(impl().imagePool.size(), 3u);
    list->endFrame();
    list->addImage(texture, false, {0, 0}, {1, 0}, {0, 1}, float4(1.0f), rect);
    EXPECT_EQ(images.ranges.data[0].instance, first);
    EXPECT_EQ(impl().imagePool.size(), 3u);
    list->endFrame();
    engine.destroy(texture);
}

} // namespace
