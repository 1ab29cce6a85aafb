/*
 * Keeps the state behind a draw list: the current style and its packed form, the material
 * instances, the box index tables, the stacks and the batch buffers. Setting a style value marks
 * its slot, and encodeStyle later re-encodes the marked slots, so the packed style is current only
 * after that call. The constructor ends with reset, which needs the material instances' owner to
 * have its default style ready and defaultFont already chosen.
 */
#include "Tulm/Draw/detail/DrawListImpl.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Resource/MaterialParams.h"
#include "Tulm/Text/FontRegistry.h"

#include <filament/Engine.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace Tulm {

using namespace filament::math;

namespace {

// The order in which changed slots are re-encoded.
constexpr int kEncodeOrder[] = {11, 6, 7, 8, 9, 10, 0, 1, 2, 4, 3, 5, 12, 13, 14, 21, 23, 20, 22};
// The slots whose encoding includes the pixel scale.
constexpr int kScaledSlots[] = {0, 3, 6, 8, 9, 20, 22};

} // namespace

// Makes each colour channel linear, multiplies it by alpha and rounds to a byte; alpha stays
// unchanged in the top byte. A channel of 128 gives 56 at alpha 255 and 28 at alpha 128.
uint32_t EncodedStyle::packColor(uint32_t rgba) {
    // The 256 channel values through the sRGB curve, as std::pow gives them: every style change packs colours, and
    // three powf calls per colour were the cost of drawing many boxes one colour push each.
    static const auto linear = [] {
        std::array<float, 256> table{};
        for (uint32_t v = 0; v < 256; ++v) {
            table[v] = std::pow(float(v) / 255.0f, 2.2f);
        }
        return table;
    }();
    const uint32_t a = rgba >> 24;
    uint32_t out = a << 24;
    for (int k = 0; k < 3; ++k) {
        out |= uint32_t(linear[(rgba >> (8 * k)) & 0xFFu] * float(a) + 0.5f) << (8 * k);
    }
    return out;
}

// Maps 0 to 64 scaled pixels onto a byte, in steps of about a quarter pixel, and clamps what lies
// outside. Two pixels at scale 1.5 give 3 / 64 * 255 = 11.95, stored as 12.
uint8_t EncodedStyle::widthByte(float pixels, float pixelScale) {
    const float v = std::clamp(pixels * pixelScale / 64.0f, 0.0f, 1.0f);
    return uint8_t(std::lround(v * 255.0f));
}

DrawList::BatchRenderables::BatchRenderables(filament::Engine* engine) {
    for (auto& bundle : bundles) {
        bundle = std::make_unique<RenderableBundle>(engine);
        bundle->mask = RenderableBundle::OWNS_ALL;
    }
}

DrawList::Impl::Impl(DrawList* owner) : context(owner->getContext()), owner(owner), pathBuilder(owner) {
    static const char* const kNames[3] = {"::canvas_triangle", "::canvas_line_encode", "::canvas_point_encode"};
    filament::Material* materials[3];
    for (int m = 0; m < 3; ++m) {
        materials[m] = context->findMaterial(kNames[m]);
    }
    for (int d = 0; d < 4; ++d) {
        filament::MaterialInstance** slots[3] = {&instances[d].triangle, &instances[d].line, &instances[d].point};
        for (int m = 0; m < 3; ++m) {
            // A material that is not found leaves its slots unset, which is why applyDepthFlags
            // tests each instance.
            if (!materials[m]) {
                continue;
            }
            filament::MaterialInstance* mi = MaterialParams::create(materials[m], kNames[m]);
            MaterialParams::set(mi, "spaceDomain", int32_t(d));
            MaterialParams::set(mi, "color", float4(1.0f));
            MaterialParams::set(mi, "opacity", 1.0f);
            *slots[m] = mi;
        }
    }
    imageMaterial = context->findMaterial("::canvas_image");
    applyDepthFlags();

    batchRenderables.reserve(BATCH_COUNT);
    for (int b = 0; b < BATCH_COUNT; ++b) {
        batchRenderables.emplace_back(context->getEngine());
    }

    // The box tables, built through the scratch indices as they always have been.
    static const uint32_t kFaces[6][4] = {{0, 1, 2, 3}, {6, 7, 4, 5}, {4, 0, 6, 2},
                                          {1, 5, 3, 7}, {4, 5, 0, 1}, {2, 3, 6, 7}};
    // The two ends of each edge differ in exactly one bit of their corner numbers, one bit
    // standing for each box axis.
    static const uint32_t kEdges[24] = {0, 1, 1, 3, 3, 2, 2, 0, 0, 4, 1, 5, 2, 6, 3, 7, 4, 5, 5, 7, 7, 6, 6, 4};
    DrawArray<uint32_t>& scratch = shapeScratch.scratchIndices;
    scratch.resetFor(scratch.data && scratch.capacity < 36 ? 64 : 36);
    for (const auto& f : kFaces) {
        uint32_t* o = scratch.grow(6);
        // The two triangles share the diagonal from f[1] to f[2]: face {0, 1, 2, 3} becomes 0, 1,
        // 2 and 2, 1, 3. All six rows wind the same way; swapping f[1] and f[2] would turn a face
        // over.
        o[0] = f[0], o[1] = f[1], o[2] = f[2], o[3] = f[2], o[4] = f[1], o[5] = f[3];
    }
    std::copy(scratch.data, scratch.data + 36, boxTriangles);
    boxTriangleCount = 36;
    scratch.count = 0;
    std::copy(kEdges, kEdges + 24, scratch.grow(24));
    std::copy(scratch.data, scratch.data + 24, boxEdges);
    boxEdgeCount = 24;

    // Prepared by the first text that uses it: a draw list that never draws text never decodes its atlas.
    defaultFont = context->getEngine() ? FontRegistry::defaultMTSDFFont(*context) : nullptr;
    reset();
}

DrawList::Impl::~Impl() {
    filament::Engine& engine = *context->getEngine();
    for (Instances& triple : instances) {
        MaterialParams::destroy(engine, triple.triangle);
        MaterialParams::destroy(engine, triple.line);
        MaterialParams::destroy(engine, triple.point);
    }
    for (auto& entry : textInstances) {
        MaterialParams::destroy(engine, entry.second);
    }
    // Covers the whole pool, since reset only rewinds imagePoolNext and keeps the instances.
    for (filament::MaterialInstance* mi : imagePool) {
        MaterialParams::destroy(engine, mi);
    }
    // The bundles destroy the renderer buffers they still own.
    batchRenderables.clear();
}

// Copies the depth state onto the shape instances, so it has to run again after either flag
// changes. Text and image instances are not touched here.
void DrawList::Impl::applyDepthFlags() {
    for (Instances& triple : instances) {
        for (filament::MaterialInstance* mi : {triple.triangle, triple.line, triple.point}) {
            if (mi) {
                MaterialParams::setDepthCulling(mi, state.depthCulling != 0);
                MaterialParams::setDepthWrite(mi, state.depthWrite != 0);
            }
        }
    }
}

// Clears the recorded buffers of every batch and returns to batch 1, but leaves the depth flags
// and state.textMode as they are.
void DrawList::Impl::reset() {
    current = owner->defaultStyle;
    std::copy(owner->styleTemplateFlags.begin(), owner->styleTemplateFlags.end(), changed.begin());
    // With every slot marked and styleChanged set, encodeStyle rebuilds each encoded value instead
    // of keeping some from the previous style.
    std::fill(changed.begin(), changed.end(), uint8_t(1));
    styleChanged = 1;
    encodeStyle();
    currentTransform.reset();
    currentClip.reset();
    currentFont = defaultFont;
    fontChanged = 1;
    openAttaches = 0;
    styleStack.clear();
    transformStack.clear();
    clipStack.clear();
    fontStack.clear();
    state.batch = 1;
    for (Batch& batch : batches) {
        for (Buffer& buffer : batch.buffers) {
            buffer.clear();
        }
    }
    imagePoolNext = 0;
}

// Re-encodes just the marked slots, so a call with nothing changed costs one test. A case that
// multiplies by scale also needs its slot in kScaledSlots; otherwise a new pixel scale leaves the
// old encoding in place.
void DrawList::Impl::encodeStyle() {
    if (!styleChanged) {
        return;
    }
    const float scale = current.getFloat(DrawListStyle::PIXEL_SCALE);
    for (int slot : kEncodeOrder) {
        if (!changed[slot]) {
            continue;
        }
        changed[slot] = 0;
        switch (slot) {
        case DrawListStyle::FILL_COLOR:
            encoded.fillColor = EncodedStyle::packColor(current.getColor(slot));
            break;
        case DrawListStyle::LINE_WIDTH:
            encoded.lineWidth = EncodedStyle::widthByte(current.getFloat(slot), scale);
            break;
        case DrawListStyle::LINE_COLOR:
            encoded.lineColor = EncodedStyle::packColor(current.getColor(slot));
            break;
        case DrawListStyle::DASH_LENGTH:
            encoded.dashLength = EncodedStyle::widthByte(current.getFloat(slot), scale);
            break;
        case DrawListStyle::DASH_GAP:
            encoded.dashGap = EncodedStyle::widthByte(current.getFloat(slot), scale);
            break;
        case DrawListStyle::DASH_SPEED:
            // Speeds from 0 to 4 span the byte, without the pixel scale: 1.0 gives 63.75, stored
            // as 64.
            encoded.dashSpeed = uint8_t(std::lround(std::clamp(current.getFloat(slot) / 4.0f, 0.0f, 1.0f) * 255.0f));
            break;
        case DrawListStyle::POINT_SIZE:
            // Point size and border width stay floats, so unlike the line width they are neither
            // clamped at 64 pixels nor rounded.
            encoded.pointSize = current.getFloat(slot) * scale;
            break;
        case DrawListStyle::POINT_ROTATION:
            encoded.pointRotation = current.getFloat(slot);
            break;
        case DrawListStyle::POINT_COLOR:
            encoded.pointColor = EncodedStyle::packColor(current.getColor(slot));
            break;
        case DrawListStyle::POINT_BORDER_COLOR:
            encoded.pointBorderColor = EncodedStyle::packColor(current.getColor(slot));
            break;
        case DrawListStyle::POINT_BORDER_WIDTH:
            encoded.pointBorderWidth = current.getFloat(slot) * scale;
            break;
        case DrawListStyle::POINT_SHAPE:
            encoded.pointShape = current.getInt(slot);
            break;
        case DrawListStyle::TEXT_SIZE:
            encoded.textSize = current.getFloat(slot);
            break;
        case DrawListStyle::TEXT_COLOR:
            encoded.textColor = EncodedStyle::packColor(current.getColor(slot));
            break;
        case DrawListStyle::OUTLINE_COLOR:
            encoded.outlineColor = EncodedStyle::packColor(current.getColor(slot));
            break;
        case DrawListStyle::SHADOW_COLOR:
            encoded.shadowColor = EncodedStyle::packColor(current.getColor(slot));
            break;
        case DrawListStyle::OUTLINE_WIDTH:
            encoded.outlineWidth = EncodedStyle::widthByte(current.getFloat(slot), scale);
            break;
        case DrawListStyle::SHADOW_WIDTH:
            encoded.shadowWidth = EncodedStyle::widthByte(current.getFloat(slot), scale);
            break;
        default:
            break; // shape flags: read directly
        }
    }
    // The text mode is not a style slot, so it is encoded on every pass that gets past the
    // styleChanged test. Mode 3 gives 0.375 * 255 = 95.6, stored as 96.
    encoded.textMode = uint8_t(std::lround(std::clamp(float(state.textMode) * 0.125f, 0.0f, 1.0f) * 255.0f));
    styleChanged = 0;
}

// Marks the slot only when the value differs, so setting the same value again causes no
// re-encoding. asFloat decides which member is compared and has to match the slot's type.
// styleChanged is not set here, and encodeStyle ignores the marks until it is.
void DrawList::Impl::setStyleValue(int slot, DrawListStyle::Value value, bool asFloat) {
    DrawListStyle::Value& v = current.values[slot];
    const bool differs = asFloat ? v.f != value.f : v.c != value.c;
    if (differs) {
        v = value;
        changed[slot] = 1;
        if (slot == DrawListStyle::PIXEL_SCALE) {
            // Every pixel quantity is encoded at the current scale: a new scale re-encodes them all.
            for (int dependent : kScaledSlots) {
                changed[dependent] = 1;
            }
        }
    }
}

// Joins neighbouring ranges of equal primitive type and instance in place and returns how many
// remain. Index counts of 10 and 6 for A, 3 for B and 4 for A become 16, 3 and 4: the last A stays
// separate, which keeps the draw order.
size_t DrawList::Impl::mergeRanges(Buffer& buffer) {
    DrawRange* r = buffer.ranges.data;
    const uint64_t n = buffer.ranges.count;
    if (n == 0) {
        return 0;
    }
    uint64_t kept = 0;
    for (uint64_t k = 1; k < n; ++k) {
        DrawRange& last = r[kept];
        if (r[k].primitiveType == last.primitiveType && r[k].instance == last.instance) {
            // The sum is right only if the joined ranges' indices follow one another in the index
            // buffer.
            last.indexCount += r[k].indexCount;
            last.maxIndex = std::max(last.maxIndex, r[k].maxIndex);
        } else {
            // The write position never passes k, so this overwrites only ranges already read.
            r[++kept] = r[k];
        }
    }
    buffer.ranges.count = kept + 1;
    return size_t(kept + 1);
}

} // namespace Tulm
