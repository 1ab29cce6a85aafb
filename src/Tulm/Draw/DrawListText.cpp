/*
 * Fills a draw list's batches with text and images: glyphs or quad corners go into a batch's
 * vertex and index arrays, and a draw range ties that stretch to a material instance. For text,
 * the current font's material instance is settled first, then the style is encoded, and the layout
 * writes through an adapter straight into the text batch. For images, a quad is written directly
 * and its instance comes from a pool, taken in call order. Both paths note the array counts before
 * writing, because the range is built from them.
 */
#include "Tulm/Draw/DrawList.h"

#include "Tulm/Draw/detail/BuiltInMaterial.h"
#include "Tulm/Draw/detail/DrawListImpl.h"
#include "Tulm/Resource/MaterialParams.h"
#include "Tulm/Text/Font.h"
#include "Tulm/Text/TextLayout.h"

#include <filament/Engine.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/Texture.h>
#include <filament/TextureSampler.h>

#include <cmath>
#include <cstring>

namespace Tulm {

using namespace filament::math;

namespace {

constexpr const char* kTextMaterial = "::canvas_font_encode";

// The text buffer of a batch as the layout's output: glyphs go straight into its arrays.
class BufferOutput : public TextLayout::Output {
public:
    explicit BufferOutput(DrawList::Buffer& buffer) : buffer(buffer) {}
    uint64_t vertexCount() const override { return buffer.vertices.count; }
    uint64_t indexCount() const override { return buffer.indices.count; }
    void reserve(uint64_t vertices, uint64_t indices) override {
        buffer.vertices.reserve(vertices);
        buffer.indices.reserve(indices);
    }
    TextVertex* appendVertices(uint64_t n) override {
        auto* v = reinterpret_cast<TextVertex*>(buffer.growVertices(n));
        // Cleared first, so a field the layout does not write reads as zero. The cast to void*
        // marks the raw overwrite of a class type as intended.
        std::memset(static_cast<void*>(v), 0, size_t(n) * sizeof(TextVertex));
        return v;
    }
    uint32_t* appendIndices(uint64_t n) override { return buffer.indices.grow(n); }
    // Looks the array up anew on each call instead of keeping a pointer, so an index stays usable
    // after the array has grown into other storage.
    TextVertex& vertex(uint64_t index) override {
        return reinterpret_cast<TextVertex*>(buffer.vertices.data)[index];
    }

private:
    DrawList::Buffer& buffer;
};

void textMaterialDefaults(filament::Material* material) {
    filament::MaterialInstance* defaults = material->getDefaultInstance();
    defaults->setParameter("color", float4(1.0f));
    defaults->setParameter("opacity", 1.0f);
    defaults->setParameter("singleChannel", 0.0f);
}

// Atlas kinds 4 and 5 hold one distance channel; the others three (or none the text material reads).
bool isSingleChannel(uint32_t atlasKind) {
    return atlasKind == 4 || atlasKind == 5;
}

} // namespace

// Settles textInstance for the current font. The work is done once per font change: while
// fontChanged is 0 the last result stands, null included. A font met before gets its stored
// instance back from textInstances.
void DrawList::Impl::prepareTextMaterial() {
    if (!fontChanged) {
        return;
    }
    fontChanged = 0;
    textInstance = nullptr;
    Font* font = currentFont;
    if (!font) {
        return;
    }
    if (!font->isPrepared()) {
        font->prepareMaterials();
    }
    auto found = textInstances.find(font);
    if (found != textInstances.end()) {
        textInstance = found->second;
        return;
    }
    // The text material samples one 2D distance-field page: fonts without one (glyph meshes, coverage atlases
    // with an outline layer, fonts whose atlas failed) are laid out for their bounds and draw nothing.
    filament::Texture* atlas = font->getTexture();
    filament::Material* material = detail::builtInMaterial(context, kTextMaterial,
                                                           "materials/canvas_font_encode.filamat",
                                                           "DrawList::addText()", textMaterialDefaults);
    filament::MaterialInstance* mi = nullptr;
    // A null instance is a normal result here: a missing material, no atlas or an atlas that is
    // not a plain 2D texture leaves mi null, and addText() then lays out without drawing.
    if (material && atlas && atlas->getTarget() == filament::Texture::Sampler::SAMPLER_2D) {
        mi = MaterialParams::create(material, kTextMaterial);
        MaterialParams::set(mi, "color", float4(1.0f));
        MaterialParams::set(mi, "opacity", 1.0f);
        MaterialParams::set(mi, "singleChannel", isSingleChannel(font->getAtlasKind()) ? 1.0f : 0.0f);
        const filament::TextureSampler linear(filament::TextureSampler::MinFilter::LINEAR,
                                              filament::TextureSampler::MagFilter::LINEAR,
                                              filament::TextureSampler::WrapMode::CLAMP_TO_EDGE);
        MaterialParams::set(mi, "atlas", atlas, linear);
        // The distance range is turned from texels into a fraction of the atlas, separately per
        // axis. With a range of 4 on a 512 by 256 atlas, unitRange is (4/512, 4/256) = (0.0078125,
        // 0.015625).
        const float range = font->getMetrics().outlineWidth;
        MaterialParams::set(mi, "unitRange",
                            float2(range / float(atlas->getWidth(0)), range / float(atlas->getHeight(0))));
    }
    // Null is stored as well, so a font that cannot be drawn is not examined again when it becomes
    // current a second time.
    textInstances.emplace(font, mi);
    textInstance = mi;
}

void DrawList::addText(const char* text, size_t length, const double3& anchor, TextBounds* bounds) {
    if (!text || length == 0) {
        return;
    }
    Impl& s = *state;
    // Both steps come before the style and instance are read below: the first may replace
    // textInstance, the second brings the encoded colours and widths up to date.
    s.prepareTextMaterial();
    s.encodeStyle();
    if (!s.currentFont) {
        return;
    }
    // The anchor goes through the current transform; the clip volume does not apply to texts.
    double3 a = anchor;
    if (const mat4* m = s.transform()) {
        const double4 p = *m * double4(anchor, 1.0);
        // The divide by w keeps the anchor right under a projective transform; for an affine one w
        // is 1 and changes nothing.
        a = p.xyz / p.w;
    }
    const DrawListStyle& st = s.current;
    const EncodedStyle& e = s.encoded;
    TextLayout::Style style;
    style.size = st.getFloat(DrawListStyle::TEXT_SIZE);
    style.color = e.textColor;
    style.letterSpacing = st.getFloat(DrawListStyle::LETTER_SPACING);
    style.lineSpacing = st.getFloat(DrawListStyle::LINE_SPACING);
    style.anchor = st.getInt(DrawListStyle::TEXT_ANCHOR);
    style.horizontalAlignment = st.getInt(DrawListStyle::TEXT_ALIGN);
    style.verticalAlignment = st.getInt(DrawListStyle::TEXT_VERTICAL_ALIGN);
    style.outlineWidth = e.outlineWidth;
    style.outlineColor = e.outlineColor;
    style.shadowWidth = e.shadowWidth;
    style.shadowColor = e.shadowColor;
    style.pixelScale = st.getFloat(DrawListStyle::PIXEL_SCALE);

    Buffer& buffer = s.buffer(TEXT);
    // The counts before layout serve twice: as the start of the draw range, and as the point to
    // roll back to when nothing can be drawn.
    const uint64_t V0 = buffer.vertices.count;
    const uint64_t I0 = buffer.indices.count;
    BufferOutput output(buffer);
    const double at[3] = {a.x, a.y, a.z};
    const TextLayout::Counts counts =
        TextLayout::layoutStyled(*s.currentFont, output, style, float(s.state.textMode), at, text, length, bounds);
    // The layout has run by now, so the caller still gets its bounds. Setting the counts back
    // drops the glyphs, which no range would refer to.
    if (!s.textInstance) {
        buffer.vertices.count = V0;
        buffer.indices.count = I0;
        return;
    }
    if (counts.indices) {
        // The vertex limits are inclusive: 8 vertices added after 100 existing ones give 100 to
        // 107. Text that yields no indices adds no range, which also keeps the minus one from
        // wrapping below zero.
        DrawRange* r = buffer.ranges.grow(1);
        *r = {I0, counts.indices, V0, V0 + counts.vertices - 1, Buffer::TRIANGLES, s.textInstance};
    }
}

// Hands out the next pooled instance and makes a new one only when the pool is used up: with 3 in
// the pool and imagePoolNext at 3, a fourth is added. Domain and depth state are set on each call
// because a pooled instance may still carry those of an earlier image.
filament::MaterialInstance* DrawList::Impl::nextImageInstance(filament::Texture* texture, bool overlay, int domain) {
    if (!imageMaterial) {
        return nullptr;
    }
    if (imagePoolNext == imagePool.size()) {
        filament::MaterialInstance* made = MaterialParams::create(imageMaterial, "::canvas_image");
        MaterialParams::set(made, "color", float4(1.0f));
        MaterialParams::set(made, "opacity", 1.0f);
        imagePool.push_back(made);
    }
    filament::MaterialInstance* mi = imagePool[imagePoolNext++];
    if (texture) {
        const filament::TextureSampler sampler(filament::TextureSampler::MinFilter::LINEAR_MIPMAP_LINEAR,
                                               filament::TextureSampler::MagFilter::LINEAR,
                                               filament::TextureSampler::WrapMode::CLAMP_TO_EDGE);
        MaterialParams::set(mi, "baseColor", texture, sampler);
    }
    MaterialParams::set(mi, "spaceDomain", int32_t(domain));
    // Overlays neither test nor write depth, so scene geometry cannot hide them and they do not
    // hide what is drawn later.
    MaterialParams::setDepthCulling(mi, !overlay);
    MaterialParams::setDepthWrite(mi, !overlay);
    return mi;
}

void DrawList::addImage(filament::Texture* texture, bool overlay, const float2& origin, const float2& edgeU,
                        const float2& edgeV, const float4& color, const float4& uvRect) {
    Impl& s = *state;
    Buffer& buffer = s.buffer(overlay ? OVERLAY_IMAGES : IMAGES);
    const float z = overlay ? 0.9999f : 0.0001f;
    uint32_t word = 0;
    for (int k = 0; k < 4; ++k) {
        // Packs the colour with component 0 in the low byte, rounding to nearest: 0.5 gives 127.5
        // + 0.5 = 128. Components are expected in 0 to 1, as nothing clamps them and a larger
        // value would spill into the next byte.
        word |= uint32_t(std::trunc(color[k] * 255.0f + 0.5f)) << (8 * k);
    }
    const uint64_t N = buffer.vertices.count;
    const uint64_t I = buffer.indices.count;
    auto* v = reinterpret_cast<ImageVertex*>(buffer.growVertices(4));
    // Corner order is origin, +U, +V, both; the texture coordinates below follow it, with uvRect
    // read as (u0, v0, u1, v1).
    const float2 corners[4] = {origin, origin + edgeU, origin + edgeV, origin + edgeU + edgeV};
    const float2 uvs[4] = {{uvRect.x, uvRect.y}, {uvRect.z, uvRect.y}, {uvRect.x, uvRect.w}, {uvRect.z, uvRect.w}};
    for (int k = 0; k < 4; ++k) {
        v[k] = {{corners[k].x, corners[k].y, z}, {uvs[k].x, uvs[k].y}, word};
    }
    uint32_t* ix = buffer.indices.grow(6);
    // Two triangles share the edge between corners 1 and 2 and wind the same way. The indices are
    // offset by N because they count from the start of the whole batch.
    const uint32_t quad[6] = {0, 1, 2, 2, 1, 3};
    for (int k = 0; k < 6; ++k) {
        ix[k] = uint32_t(N) + quad[k];
    }
    filament::MaterialInstance* mi = s.nextImageInstance(texture, overlay, s.state.imageSpaceDomain);
    DrawRange* r = buffer.ranges.grow(1);
    *r = {I, 6, N, N + 3, Buffer::TRIANGLES, mi};
}

} // namespace Tulm
