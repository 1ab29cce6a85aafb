// Glyphs drawn with the font materials under Xvfb: an 'F' from each kind of font, filling a small view, comes out
// upright (ink on the stem at the bottom left and on the top bar at the top right, none at the bottom right), so
// the atlases, their v direction and the materials' flips agree.
#include "SharedContext.h"
#include "Tulm/OrthoRender.h"
#include "Tulm/Text/FontRegistry.h"

#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/RenderableManager.h>
#include <filament/VertexBuffer.h>
#include <utils/EntityManager.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

using namespace filament;
using Tulm::Font;

namespace {

constexpr uint32_t W = 48, H = 48;

// Matches the malloc in heapCopy; Filament calls it once it no longer needs the buffer.
void freeBytes(void* buffer, size_t, void*) {
    std::free(buffer);
}

// Filament reads buffer data later, on its own thread, so it cannot be given the memory of a local
// vector. The bytes are copied raw, which limits T to plain types such as the float and uint32_t
// used here.
template <typename T> void* heapCopy(const std::vector<T>& v) {
    void* p = std::malloc(v.size() * sizeof(T));
    std::memcpy(p, v.data(), v.size() * sizeof(T));
    return p;
}

// Renders the glyph of `c` with the font's own material instance; returns RGBA rows, top row first.
std::vector<uint8_t> drawGlyph(Tulm::Context& context, Font& font, uint32_t c) {
    Engine& engine = *context.getEngine();
    // Must come before the material instance is read, since preparation is what sets it up.
    font.prepareMaterials();
    const Font::Glyph* glyph = font.findGlyph(c);
    EXPECT_NE(glyph, nullptr);
    EXPECT_NE(font.getMaterialInstance(), nullptr);
    // The checks above only record a failure, and gtest's fatal assertions cannot be used in a
    // function that returns a value. The empty result is then stopped by the size check in
    // expectUprightF.
    if (!glyph || !font.getMaterialInstance()) {
        return {};
    }
    std::vector<float> vertices; // x, y, z, u, v
    std::vector<uint32_t> indices;
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (uint64_t i = 0; i < glyph->vertexCount(); ++i) {
        float x = 0, y = 0, u = 0, v = 0;
        glyph->getVertex(i, x, y);
        glyph->getTexCoord(uint32_t(i), u, v);
        // Five floats make a vertex of 20 bytes with the texture coordinates at byte 12; the
        // attribute offsets and stride given to the vertex buffer below must change together with
        // this layout.
        vertices.insert(vertices.end(), {x, y, 0.0f, u, v});
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    for (uint64_t i = 0; i < glyph->indexCount(); ++i) {
        uint32_t index = 0;
        glyph->getIndex(i, index);
        indices.push_back(index);
    }
    VertexBuffer* vb = VertexBuffer::Builder()
                           .vertexCount(uint32_t(glyph->vertexCount()))
                           .bufferCount(1)
                           .attribute(VertexAttribute::POSITION, 0, VertexBuffer::AttributeType::FLOAT3, 0, 20)
                           .attribute(VertexAttribute::UV0, 0, VertexBuffer::AttributeType::FLOAT2, 12, 20)
                           .build(engine);
    vb->setBufferAt(engine, 0, VertexBuffer::BufferDescriptor(heapCopy(vertices), vertices.size() * 4, freeBytes));
    IndexBuffer* ib = IndexBuffer::Builder()
                          .indexCount(uint32_t(indices.size()))
                          .bufferType(IndexBuffer::IndexType::UINT)
                          .build(engine);
    ib->setBuffer(engine, IndexBuffer::BufferDescriptor(heapCopy(indices), indices.size() * 4, freeBytes));
    const utils::Entity entity = utils::EntityManager::get().create();
    RenderableManager::Builder(1)
        .boundingBox({{minX, minY, -1}, {maxX, maxY, 1}})
        .material(0, font.getMaterialInstance())
        .geometry(0, RenderableManager::PrimitiveType::TRIANGLES, vb, ib)
        .culling(false)
        .castShadows(false)
        .receiveShadows(false)
        .build(engine, entity);

    std::vector<uint8_t> pixels;
    {
        // The inner block ends the life of the renderer, scene and view before the entity and
        // buffers they draw from are destroyed.
        OrthoRender shot(&engine, W, H);
        shot.scene->addEntity(entity);
        // The view takes exactly the glyph's bounds, so the glyph is stretched to fill the square
        // picture whatever its shape or font size. The camera stands at z = 5 with a depth range
        // of 0.1 to 10, which takes in the glyph's plane at z = 0.
        shot.look({0, 0, 5}, {0, 0, 0}, {0, 1, 0}, minX, maxX, minY, maxY, 0.1, 10);
        EXPECT_TRUE(readFrame(&engine, shot.renderer, shot.swapChain, shot.view, W, H, pixels));
    }
    // The renderable goes first because it refers to both buffers; destroying it in the engine
    // does not release the entity's id, which the next line does. The wait at the end lets these
    // commands finish before the next glyph is drawn.
    engine.destroy(entity);
    utils::EntityManager::get().destroy(entity);
    engine.destroy(vb);
    engine.destroy(ib);
    engine.flushAndWait();
    return pixels;
}

// The F's ink box (distance-field quads carry padding around it), then brightness at fractions of that box.
void expectUprightF(const std::vector<uint8_t>& pixels) {
    ASSERT_EQ(pixels.size(), size_t(W * H * 4));
    // The box starts inverted so that the first bright pixel sets all four sides. Brightness is
    // judged by the green byte alone.
    uint32_t x0 = W, y0 = H, x1 = 0, y1 = 0;
    for (uint32_t y = 0; y < H; ++y) {
        for (uint32_t x = 0; x < W; ++x) {
            if (pixels[(y * W + x) * 4 + 1] > 150) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
    }
    // Adding on the left avoids unsigned wrap-around: with no ink the test is 56 < 0 and fails
    // cleanly. It also demands a box large enough for the fractions below to land on separate
    // strokes.
    ASSERT_LT(x0 + 8, x1) << "no ink";
    ASSERT_LT(y0 + 8, y1) << "no ink";
    // Takes fractions of the ink box, from 0 to 1, and rounds to the nearest pixel. With x0 = 4
    // and x1 = 43, 0.85 gives 37.65, which is cut to column 37.
    const auto at = [&](float fx, float fy) {
        const auto x = uint32_t(float(x0) + fx * float(x1 - x0) + 0.5f);
        const auto y = uint32_t(float(y0) + fy * float(y1 - y0) + 0.5f);
        return int(pixels[(y * W + x) * 4 + 1]);
    };
    // Rows arrive top row first: the bar of the F runs along the top, its stem down the left.
    EXPECT_GT(at(0.85f, 0.03f), 150) << "top bar";
    // An F flipped top to bottom has no ink at the top bar's sample, and one mirrored left to
    // right has none here, so either mistake fails.
    EXPECT_GT(at(0.08f, 0.97f), 150) << "foot of the stem";
    EXPECT_LT(at(0.85f, 0.9f), 60) << "bottom right";
    EXPECT_LT(at(0.85f, 0.3f), 60) << "between the bars";
}

} // namespace

TEST(FontMaterials, GlyphsOfEveryFontKindDrawUpright) {
    // The shared context uses the no-op back end, which draws no pixels to check, so this test
    // makes its own and deletes it at the end.
    Tulm::Context* context = new Tulm::Context(nullptr, 1);
    ASSERT_NE(context->getEngine(), nullptr) << "no OpenGL display";
    installTextServices(*context);
    {
        // Each kind has its own block so that the label applies to its failures alone. A fatal
        // check inside expectUprightF leaves only that helper, and the remaining kinds are still
        // drawn.
        SCOPED_TRACE("mtsdf");
        expectUprightF(drawGlyph(*context, *Tulm::FontRegistry::defaultMTSDFFont(*context), 'F'));
    }
    {
        SCOPED_TRACE("sdf");
        expectUprightF(drawGlyph(*context, *Tulm::FontRegistry::defaultSDFFont(*context), 'F'));
    }
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function instead of a vector.
    const std::vector<uint8_t> dejavu((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // If the file is absent only the mask fonts are left out; the mesh font below is still
    // checked.
    if (!dejavu.empty()) {
        for (float outline : {0.0f, 2.0f}) {
            SCOPED_TRACE(outline > 0 ? "mask with outline" : "mask");
            Font::Options options;
            options.size = 48.0f;
            options.outlineWidth = outline;
            // The two fonts get different names because the registry finds fonts by name.
            Font* mask = Tulm::FontRegistry::loadFreetypeFont(*context, dejavu.data(), dejavu.size(),
                                                              outline > 0 ? "mask2" : "mask", options);
            expectUprightF(drawGlyph(*context, *mask, 'F'));
        }
    }
    {
        SCOPED_TRACE("mesh");
        expectUprightF(drawGlyph(*context, *Tulm::FontRegistry::defaultMeshFont(*context), 'F'));
    }
    delete context;
}
