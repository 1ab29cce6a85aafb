// The rebuild: images, texts (and their back copies), frame and header strip into one vertex and index buffer,
// then the materials and one renderable with a primitive per part.
#include "Tulm/Carto/InfoPanel.h"

#include "Tulm/Carto/InfoPanelSharedData.h"
#include "Tulm/Core/Context.h"
#include "Tulm/Resource/MaterialParams.h"
#include "Tulm/Resource/Resource.h"
#include "Tulm/Text/Font.h"

#include <backend/DriverEnums.h>
#include <filament/Box.h>
#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/Texture.h>
#include <filament/TextureSampler.h>
#include <filament/TransformManager.h>
#include <filament/VertexBuffer.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Tulm::Carto {

namespace {

// Turns a panel's recorded state into one vertex buffer, one index buffer and a renderable whose
// primitives are ranges of those indices. The rebuild appends images first, then texts and their
// back copies, because their sizes decide how large the frame and the header strip after them
// become. The index counts noted between these steps are the ranges that the renderable is built
// from. Materials are filled in after the panel size is known, since they read it.
filament::Texture* textureOf(const InfoPanel::PictureSlot* slot) {
    return slot && slot->resource ? slot->resource->texture() : nullptr;
}

filament::TextureSampler panelSampler() {
    filament::TextureSampler sampler(filament::TextureSampler::MinFilter::LINEAR_MIPMAP_LINEAR,
                                     filament::TextureSampler::MagFilter::LINEAR,
                                     filament::TextureSampler::WrapMode::CLAMP_TO_EDGE);
    sampler.setAnisotropy(4.0f);
    return sampler;
}

// A copy the engine frees once it has taken it.
void* engineCopy(const void* data, size_t size) {
    // A zero size still asks for one byte, because malloc(0) may return null.
    void* copy = std::malloc(size ? size : 1);
    if (size) {
        std::memcpy(copy, data, size);
    }
    return copy;
}

// Filament calls this when it has finished with a buffer, which can be after the rebuild has
// returned. It pairs with the malloc in `engineCopy`.
void freeCopy(void* buffer, size_t, void*) {
    std::free(buffer);
}

// (x0, y0) is the lower left corner, and v runs from 0 at the bottom to 1 at the top. Both
// triangles wind counter-clockwise seen from +z, so back-face culling keeps the front. The indices
// count from the start of the whole vertex list, which lets all parts share one buffer.
void appendPictureQuad(PanelVertices& vertices, PanelIndices& indices, float x0, float y0, float w, float h,
                       float z) {
    const uint32_t k = uint32_t(vertices.size());
    vertices.push_back({x0, y0, z, 0.0f, 0.0f});
    vertices.push_back({x0 + w, y0, z, 1.0f, 0.0f});
    vertices.push_back({x0, y0 + h, z, 0.0f, 1.0f});
    vertices.push_back({x0 + w, y0 + h, z, 1.0f, 1.0f});
    const uint32_t quad[6] = {k, k + 1, k + 2, k + 2, k + 1, k + 3};
    indices.insert(indices.end(), quad, quad + 6);
}

} // namespace

void InfoPanel::rebuild() {
    InfoPanelSharedData* shared = InfoPanelSharedData::get(context);
    InfoPanelSharedData::FrameImage* frame = shared->findFrame(type);
    // Nothing has been touched at this point, so the old mesh and the dirty bits stay as they
    // were.
    if (!shared->font || !frame || !drawable.materialInstance) {
        return;
    }
    // The style goes in before the size and borders are copied to locals, so the layout works with
    // the values it leaves behind.
    applyStyle();
    const float W0 = size[0], H0 = size[1];
    const float Wmax = sizeMax[0], Hmax = sizeMax[1];
    const float t = border[0], r = border[1], b = border[2], l = border[3];

    size_t textBytes = 0;
    for (const TextSlot* slot : texts) {
        textBytes += slot->text.size();
    }
    // Counted in quads: one per image, one per text byte, and 12 for the largest frame mesh (type
    // 204, 11 quads) plus the header strip. Two images and 10 bytes of text give n = 24, so room
    // for 96 vertices and 144 indices. This is only a reservation; back copies of the text can
    // make the vectors grow.
    const size_t n = images.size() + 12 + textBytes;
    vertices.clear();
    indices.clear();
    vertices.reserve(std::max<size_t>(4 * n, 4));
    indices.reserve(std::max<size_t>(6 * n, 4));

    // Images, all at one place.
    float iw = 0.0f, ih = 0.0f;
    // The content height starts as the style's height, and each image replaces it, so the last
    // image decides.
    float Hc = H0;
    for (const PictureSlot* slot : images) {
        float x0 = 0.0f;
        // Type 207 has a fixed picture of 0.75 by 1, centred for now and moved left once the text
        // width is known.
        if (type == 207) {
            iw = 0.75f;
            ih = 1.0f;
            x0 = -0.375f;
        } else {
            iw = W0 - (r + l);
            const filament::Texture* texture = textureOf(slot);
            // The picture fills the width between the side borders and keeps its texture's aspect,
            // or 4:3 without a texture. With W0 = 1, all borders 0.3 and a 1024 x 512 texture, iw
            // = 0.4 and ih = 0.2, so Hc = 0.8, yT = 0.1 and the quad spans y from -0.1 to 0.1.
            ih = texture ? iw * (float(texture->getHeight()) / float(texture->getWidth())) : iw * 0.75f;
            x0 = -W0 / 2.0f + l;
        }
        Hc = ih + t + b;
        const float yT = Hc / 2.0f - t;
        appendPictureQuad(vertices, indices, x0, yT - ih, iw, ih, TEXT_Z);
    }
    const uint32_t imageVertexCount = uint32_t(vertices.size());
    const uint32_t imageIndexCount = uint32_t(indices.size());

    // Texts, slot by slot; the box of the last one sizes the panel.
    const float imageSize[2] = {iw, ih};
    float box[2] = {W0 - (l + r), Hc - (t + b)};
    for (const TextSlot* slot : texts) {
        // `layoutText` overwrites the box with the size it used, so each slot needs the full box
        // again; otherwise it would be laid out inside the previous text's extent.
        box[0] = W0 - (l + r);
        box[1] = Hc - (t + b);
        uint32_t vc = 0, ic = 0;
        // Horizontal code in the low byte, vertical in the high one: centre (1) and bottom (2)
        // pack to 0x0201.
        const uint16_t alignment = uint16_t(slot->alignH | (slot->alignV << 8));
        layoutText(*shared->font, vertices, indices, vc, ic, box, imageSize, textToImage, slot->fontSize,
                   LINE_SPACING, LETTER_SPACING, TEXT_Z, t, r, b, l, alignment, slot->text.data(),
                   slot->text.data() + slot->text.size());
    }
    uint32_t textVertexCount = uint32_t(vertices.size()) - imageVertexCount;
    uint32_t textIndexCount = uint32_t(indices.size()) - imageIndexCount;
    if (drawBackface && textVertexCount) {
        // Turned half a turn about y, so the text reads unmirrored from behind.
        for (uint32_t i = 0; i < textVertexCount; ++i) {
            // Negating both x and z is a rotation, not a mirroring, so the winding turns with the
            // quad and the copy survives back-face culling when seen from behind.
            PanelVertex v = vertices[imageVertexCount + i];
            v.x = -v.x;
            v.z = -v.z;
            vertices.push_back(v);
        }
        for (uint32_t i = 0; i < textIndexCount; ++i) {
            // The copies directly follow the originals, so the text's vertex count is the whole
            // offset. With 4 image vertices and 8 text vertices, index 5 becomes 13.
            indices.push_back(indices[imageIndexCount + i] + textVertexCount);
        }
        // Doubling the counts lets the one text range cover both sides.
        textVertexCount *= 2;
        textIndexCount *= 2;
    }
    // The box now holds the size the last text used, or the full content box if there are no
    // texts. The maximum limits what the panel grows to, not the glyphs already laid out.
    const float bw = std::min(box[0], Wmax);
    const float bh = std::min(box[1], Hmax);

    float Wp = W0, Hp = H0;
    // The panel widens for long text but never goes below the style's width. With W0 = 1, side
    // borders 0.3 and bw = 0.9, Wp is 1.5.
    if (type >= 200 && type <= 204) {
        Wp = std::max(W0, bw + r + l);
        Hp = t + bh + b;
    } else if (type == 206) {
        // Type 206 stacks the text above the picture. The panel is bh + t taller than the picture
        // alone needs, so moving the picture down by half of that leaves it b above the lower
        // edge. With ih = 0.5, bh = 0.2 and t = b = 0.1, Hp is 1.0 and the picture's bottom goes
        // from -0.25 to -0.4.
        Wp = std::max(W0, bw + r + l);
        for (uint32_t i = 0; i < imageVertexCount; ++i) {
            vertices[i].y -= (bh + t) / 2.0f;
        }
        Hp = t + ih + t + bh + b;
    } else if (type == 207) {
        // Type 207 puts the picture left of the text. With side borders 0.1 and bw = 0.4, Wp is
        // 1.45 and the shift 0.25, so the picture starts at -0.625, which is 0.1 inside the
        // panel's left edge.
        Wp = l + iw + r + bw + r;
        for (uint32_t i = 0; i < imageVertexCount; ++i) {
            vertices[i].x -= (bw + r) / 2.0f;
        }
        Hp = ih + t + b;
    } else {
        // Here the text has no say in the panel size; the height follows the picture.
        Wp = W0;
        Hp = ih + t + b;
    }

    const uint32_t frameIndexStart = uint32_t(indices.size());
    uint32_t frameVertexCount = 0, frameIndexCount = 0;
    buildFrameMesh(type, vertices, indices, uint32_t(vertices.size()), frameVertexCount, frameIndexCount, Wp, Hp);

    const uint32_t headerIndexStart = uint32_t(indices.size());
    const filament::Texture* headerTexture = textureOf(header);
    const bool headerDrawn = headerTexture != nullptr;
    if (headerDrawn) {
        // The strip spans the panel's width and takes its height from the texture's aspect: 1.5
        // wide with a 1024 x 256 texture is 0.375 high.
        const float h = Wp * float(headerTexture->getHeight()) / float(headerTexture->getWidth());
        appendPictureQuad(vertices, indices, -Wp / 2.0f, Hp / 2.0f + 0.025f, Wp, h, TEXT_Z);
    }

    float ax = 0.0f, ay = 0.0f;
    // Code 2 puts the panel's right edge (horizontal) or lower edge (vertical) on the node's
    // origin; with other codes the panel stays centred on that axis. The shift is applied to the
    // finished vertex list, so all parts move together.
    if (anchorH == 2) {
        ax = -Wp / 2.0f;
    }
    if (anchorV == 2) {
        ay = Hp / 2.0f;
    }
    if (ax != 0.0f || ay != 0.0f) {
        for (PanelVertex& v : vertices) {
            v.x += ax;
            v.y += ay;
        }
    }
    panelWidth = Wp;
    panelHeight = Hp;

    filament::Engine& engine = *context->getEngine();
    // The old buffers go before the pointers to them are overwritten below.
    drawable.release(RenderableBundle::VERTEX_BUFFER | RenderableBundle::INDEX_BUFFER);
    const size_t vertexBytes = vertices.size() * sizeof(PanelVertex);
    drawable.vertexBuffer =
        filament::VertexBuffer::Builder()
            .bufferCount(1)
            .vertexCount(uint32_t(vertices.size()))
            .attribute(filament::VertexAttribute::POSITION, 0, filament::VertexBuffer::AttributeType::FLOAT3, 0,
                       sizeof(PanelVertex))
            .attribute(filament::VertexAttribute::UV0, 0, filament::VertexBuffer::AttributeType::FLOAT2, 12,
                       sizeof(PanelVertex))
            .build(engine);
    // The engine gets its own copy because it may read the data later, while `vertices` is cleared
    // and refilled by the next rebuild.
    drawable.vertexBuffer->setBufferAt(
        engine, 0,
        filament::VertexBuffer::BufferDescriptor(engineCopy(vertices.data(), vertexBytes), vertexBytes, freeCopy));
    const size_t indexBytes = indices.size() * sizeof(uint32_t);
    drawable.indexBuffer = filament::IndexBuffer::Builder()
                               .indexCount(uint32_t(indices.size()))
                               .bufferType(filament::IndexBuffer::IndexType::UINT)
                               .build(engine);
    drawable.indexBuffer->setBuffer(
        engine, filament::IndexBuffer::BufferDescriptor(engineCopy(indices.data(), indexBytes), indexBytes, freeCopy));

    bounds.center[0] = ax;
    bounds.center[1] = ay;
    bounds.center[2] = 0.0;
    bounds.halfExtent[0] = Wp / 2.0f;
    bounds.halfExtent[1] = Hp / 2.0f;
    bounds.halfExtent[2] = double(0.01f);
    // Needs `panelWidth` and `panelHeight` already set, as the frame material takes its width and
    // aspect ratio from them.
    applyMaterials(frame->texture, frame->textureType, headerDrawn, iw, ih);
    buildRenderable(headerDrawn, imageIndexCount, textIndexCount, frameIndexStart, frameIndexCount,
                    headerIndexStart);

    // The drawable hangs under the node's entity, so the animations can scale it without touching
    // the node's own transform.
    filament::TransformManager& transforms = *context->getTransformManager();
    transforms.setParent(transforms.getInstance(drawable.entity), transforms.getInstance(getEntity()));
    // The registered bit lies outside DIRTY and survives this.
    panelFlags &= ~DIRTY;
    ++revision;
}

void InfoPanel::applyMaterials(filament::Texture* frameTexture, int32_t frameTextureType, bool headerDrawn,
                               float imageWidth, float imageHeight) {
    using filament::backend::CullingMode;
    const filament::TextureSampler sampler = panelSampler();
    // A panel with a back side shows its frame and header from both sides. The texts keep
    // back-face culling below, since they have turned copies of their own.
    const CullingMode culling = drawBackface ? CullingMode::NONE : CullingMode::BACK;
    filament::Texture* fallback = InfoPanelSharedData::get(context)->defaultTexture;
    if (headerDrawn && header->material) {
        filament::MaterialInstance* mi = header->material;
        MaterialParams::set(mi, "texture", textureOf(header), sampler);
        MaterialParams::set(mi, "textureType", int32_t(0));
        MaterialParams::set(mi, "useFrame", true);
        MaterialParams::set(mi, "useRoundedCorner", false);
        MaterialParams::set(mi, "opacity", 1.0f);
        MaterialParams::setCullingMode(mi, culling);
    }
    if (filament::MaterialInstance* mi = drawable.materialInstance) {
        filament::Texture* layer = textureOf(frameLayer);
        // A frame image that did not decode draws the default texture, never an unbound sampler.
        filament::Texture* texture = layer ? layer : frameTexture ? frameTexture : fallback;
        MaterialParams::set(mi, "texture", texture, sampler);
        // The built-in image's texture type applies even when a project texture replaces the
        // picture; the mesh is cut for the panel type in both cases.
        MaterialParams::set(mi, "textureType", frameTextureType);
        MaterialParams::set(mi, "useFrame", useFrame);
        MaterialParams::set(mi, "useRoundedCorner", false);
        MaterialParams::set(mi, "width", panelWidth);
        MaterialParams::set(mi, "aspectRatio", panelWidth > 0.0f ? panelHeight / panelWidth : 0.0f);
        MaterialParams::set(mi, "opacity", 1.0f);
        MaterialParams::setCullingMode(mi, culling);
    }
    for (TextSlot* slot : texts) {
        if (filament::MaterialInstance* mi = slot->material) {
            MaterialParams::set(mi, "fillColor", filament::RgbaType::PREMULTIPLIED_sRGB, slot->color);
            // Glyphs are still hidden by nearer geometry, but write no depth themselves, so
            // overlapping glyph quads do not cut each other out.
            MaterialParams::setDepthWrite(mi, false);
            MaterialParams::setDepthCulling(mi, true);
            MaterialParams::setCullingMode(mi, CullingMode::BACK);
        }
    }
    for (PictureSlot* slot : images) {
        if (filament::MaterialInstance* mi = slot->material) {
            filament::Texture* texture = textureOf(slot);
            MaterialParams::set(mi, "texture", texture ? texture : fallback, sampler);
            MaterialParams::set(mi, "textureType", int32_t(0));
            MaterialParams::set(mi, "useFrame", true);
            MaterialParams::set(mi, "useRoundedCorner", useRoundedBorder);
            MaterialParams::set(mi, "width", imageWidth);
            MaterialParams::set(mi, "aspectRatio", imageWidth > 0.0f ? imageHeight / imageWidth : 0.0f);
            MaterialParams::set(mi, "opacity", 1.0f);
        }
    }
}

void InfoPanel::buildRenderable(bool headerDrawn, uint32_t textIndexStart,
                                uint32_t textIndexCount, uint32_t frameIndexStart, uint32_t frameIndexCount,
                                uint32_t headerIndexStart) {
    using Primitive = filament::RenderableManager::PrimitiveType;
    const bool textDrawn = textIndexCount > 0 && !texts.empty() && texts[0]->material;
    // This must match the number of `geometry` calls below: a header, the frame, the texts and two
    // images make 5.
    const size_t count = (headerDrawn ? 1 : 0) + 1 + (textDrawn ? 1 : 0) + images.size();
    filament::RenderableManager::Builder builder(count);
    filament::VertexBuffer* vb = drawable.vertexBuffer;
    filament::IndexBuffer* ib = drawable.indexBuffer;
    // A running index, so that a skipped header or text leaves no gap in the primitives.
    size_t p = 0;
    if (headerDrawn) {
        builder.geometry(p, Primitive::TRIANGLES, vb, ib, headerIndexStart, 6).material(p, header->material);
        ++p;
    }
    builder.geometry(p, Primitive::TRIANGLES, vb, ib, frameIndexStart, frameIndexCount)
        .material(p, drawable.materialInstance);
    ++p;
    if (textDrawn) {
        builder.geometry(p, Primitive::TRIANGLES, vb, ib, textIndexStart, textIndexCount)
            .material(p, texts[0]->material);
        ++p;
    }
    for (size_t i = 0; i < images.size(); ++i, ++p) {
        // Images were appended first with six indices each, so image 2 starts at index 12.
        builder.geometry(p, Primitive::TRIANGLES, vb, ib, i * 6, 6).material(p, images[i]->material);
    }
    builder
        .boundingBox({{float(bounds.center[0]), float(bounds.center[1]), 0.0f},
                      {panelWidth / 2.0f, panelHeight / 2.0f, 0.01f}})
        .priority(5)
        .castShadows(false)
        .receiveShadows(false);
    if (builder.build(*context->getEngine(), drawable.entity) == filament::RenderableManager::Builder::Success) {
        built = true;
    }
}

} // namespace Tulm::Carto
