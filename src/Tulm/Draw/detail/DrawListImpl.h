#pragma once

#include "Tulm/Draw/DrawList.h"
#include "Tulm/Draw/DrawListBuffer.h"
#include "Tulm/Draw/DrawListLabels.h"
#include "Tulm/Draw/Frustum.h"
#include "Tulm/Resource/RenderableBundle.h"
#include "Tulm/Scene/SceneVisitor.h"

#include <math/mat4.h>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace filament {
class Material;
class Texture;
} // namespace filament

namespace Tulm {

// Per-vertex attribute values derived from the current style, recomputed only for slots that changed.
struct EncodedStyle {
    uint32_t fillColor = 0;
    uint32_t lineColor = 0;
    uint8_t lineWidth = 0;
    uint8_t dashLength = 0;
    uint8_t dashGap = 0;
    uint8_t dashSpeed = 0;
    uint32_t pointColor = 0;
    uint32_t pointBorderColor = 0;
    float pointSize = 0.0f;
    float pointBorderWidth = 0.0f;
    int32_t pointShape = 0;
    float pointRotation = 0.0f;
    float textSize = 0.0f;
    uint32_t textColor = 0;
    uint32_t outlineColor = 0;
    uint32_t shadowColor = 0;
    uint8_t outlineWidth = 0;
    uint8_t shadowWidth = 0;
    uint8_t textOpacity = 255;
    uint8_t textMode = 0;

    DrawList::PointAttributes pointAttributes() const {
        return {pointColor, pointBorderColor, pointSize, pointBorderWidth, float(pointShape), pointRotation};
    }
    DrawList::LineAttributes lineAttributes() const { return {lineColor, {lineWidth, dashLength, dashGap, dashSpeed}}; }

    // Premultiplied linear colour of an sRGB style colour.
    static uint32_t packColor(uint32_t rgba);
    // 0..64 pixels (after the pixel scale) in 255 steps.
    static uint8_t widthByte(float pixels, float pixelScale);
};

struct DrawList::Batch {
    Buffer buffers[BUFFER_COUNT] = {Buffer(24), Buffer(16), Buffer(36), Buffer(36), Buffer(52), Buffer(24)};
};

struct DrawList::BatchRenderables {
    explicit BatchRenderables(filament::Engine* engine);
    std::unique_ptr<RenderableBundle> bundles[BUFFER_COUNT];
};

// Everything a draw list holds besides its node: drawing state, style and stacks, the per-domain material
// instances, and the four batches of geometry with the renderer buffers built from them.
class DrawList::Impl {
public:
    struct Instances {
        filament::MaterialInstance* triangle = nullptr;
        filament::MaterialInstance* line = nullptr;
        filament::MaterialInstance* point = nullptr;
    };
    struct StyleEntry {
        int slot;
        DrawListStyle::Value saved;
    };

    explicit Impl(DrawList* owner);
    ~Impl();

    void reset();
    void encodeStyle();
    size_t mergeRanges(Buffer& buffer);

    // Text: selects the current font's text instance once the font changed (making it on first use).
    void prepareTextMaterial();
    // The pooled image instance for one image, set up for its texture, kind and space domain.
    filament::MaterialInstance* nextImageInstance(filament::Texture* texture, bool overlay, int domain);

    // The instance triple of the current space domain; domains outside 0..3 use the clip triple.
    const Instances& currentInstances() const {
        const int d = state.spaceDomain;
        return instances[(d >= 0 && d < 4) ? d : CLIP];
    }
    Buffer& buffer(int kind) { return batches[state.batch].buffers[kind]; }
    const filament::math::mat4* transform() const { return currentTransform ? &*currentTransform : nullptr; }
    const Tulm::Impl::Frustum* clip() const { return currentClip ? &*currentClip : nullptr; }
    bool prepared() const { return currentTransform || currentClip; }
    void applyDepthFlags();
    void setStyleValue(int slot, DrawListStyle::Value value, bool asFloat);

    Context* context;
    DrawList* owner;
    DrawState state;
    Instances instances[4];
    filament::Material* imageMaterial = nullptr;
    std::vector<filament::MaterialInstance*> imagePool;
    size_t imagePoolNext = 0;
    std::unordered_map<const Font*, filament::MaterialInstance*> textInstances;
    // The current font's instance; null when the font has no atlas the text material can sample.
    filament::MaterialInstance* textInstance = nullptr;
    std::unordered_map<const filament::MaterialInstance*, filament::MaterialInstance*> duplicates;

    std::vector<StyleEntry> styleStack;
    std::vector<filament::math::mat4> transformStack;
    std::vector<filament::math::mat4> clipStack;
    std::vector<Font*> fontStack;
    DrawListStyle current;
    std::vector<uint8_t> changed = std::vector<uint8_t>(DrawListStyle::SLOT_COUNT, 1);
    std::optional<filament::math::mat4> currentTransform;
    std::optional<Tulm::Impl::Frustum> currentClip;
    Font* currentFont = nullptr;
    EncodedStyle encoded;
    PathBuilder pathBuilder;
    filament::math::mat4 clipFromWorld;
    filament::math::mat4 worldFromClip;
    // The camera of the last visit, as its scene's visitor saw it: billboards and camera transforms use it.
    SceneVisitor::CameraSnapshot view{};
    ScreenAnchor anchor;
    Screen* screen = nullptr;
    // Attaches whose pushes are still on the stacks (a detach undoes one; the reset forgets them).
    uint32_t openAttaches = 0;
    uint8_t styleChanged = 1;
    uint8_t fontChanged = 1;
    uint8_t transformChanged = 0;
    uint8_t clipChanged = 0;
    Font* defaultFont = nullptr;
    std::vector<DrawState> savedStates;
    int8_t priority = -1;
    // The priority the last build gave its renderable.
    uint8_t builtPriority = 0;

    Batch batches[BATCH_COUNT];
    Buffer shapeScratch;
    uint32_t boxTriangles[36];
    uint32_t boxTriangleCount = 0;
    uint32_t boxEdges[24];
    uint32_t boxEdgeCount = 0;
    std::vector<BatchRenderables> batchRenderables;
    // The (radial, axial) profile of a torus arc.
    std::vector<filament::math::double2> profileScratch;
};

} // namespace Tulm
