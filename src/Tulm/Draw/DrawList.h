#pragma once

#include "Tulm/Draw/DrawListStyle.h"
#include "Tulm/Scene/Node.h"

#include <filament/RenderableManager.h>
#include <math/mat4.h>
#include <math/vec2.h>
#include <math/vec3.h>
#include <math/vec4.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace filament {
class MaterialInstance;
class IndexBuffer;
class VertexBuffer;
class Engine;
class Texture;
} // namespace filament

namespace Tulm {

class Font;
class RenderableBundle;
class Screen;
struct TextBounds;
struct TextVertex;

namespace Impl {
struct ScratchBuffer;
template <typename T, typename I> struct FeatureT;
using Feature = FeatureT<double, uint32_t>;
} // namespace Impl

// The engine's immediate-mode drawing node. During a frame, nodes, overlays and tools draw points, lines,
// triangles, shapes, text and images into it, in one of four batches; its `update` turns everything drawn into
// one Filament renderable on its own entity, and the next frame's reset forgets it. Each scene owns one, the
// context has a global one, and some nodes make private ones to bake static geometry.
//
// Drawing reads the current state (space domain, text mode, batch, depth flags), the style (25 slots, encoded
// into vertex attributes once per change), the font and the transform and clip stacks (applied on the CPU in
// double precision). The scene's walk attaches the draw list to the screen it draws for; from then on it can
// draw camera-relative, keep geometry at a pixel size and place labels from a screen anchor.
//
// Main thread only.
class DrawList : public Node {
public:
    // What vertex positions mean; any other value behaves as CLIP.
    enum SpaceDomain : int { MODEL = 0, WORLD = 1, CLIP = 2, PIXELS = 3 };
    // The six geometry buffers of a batch, in build order within it (images and overlay images aside).
    enum BufferKind : int { IMAGES = 0, TRIANGLES = 1, LINES = 2, POINTS = 3, TEXT = 4, OVERLAY_IMAGES = 5 };
    static constexpr int BATCH_COUNT = 4;
    static constexpr int BUFFER_COUNT = 6;

    struct DrawState {
        int32_t spaceDomain = MODEL;
        int32_t textMode = 0;
        int32_t imageSpaceDomain = CLIP;
        uint8_t depthCulling = 0;
        uint8_t depthWrite = 1;
        int32_t batch = 1;
    };

    // Receives the Filament objects a baked renderable uses; its owner destroys them.
    struct BakeTarget {
        std::vector<filament::VertexBuffer*> vertexBuffers;
        std::vector<filament::IndexBuffer*> indexBuffers;
        std::vector<filament::MaterialInstance*> instances;
    };
    struct BuildOptions {
        const double* bounds = nullptr; // centre, half extents; null: none set
        uint8_t priority = 6;
        uint8_t culling = 0;
        uint8_t depthClear = 0;
        BakeTarget* bakeTarget = nullptr;
    };

    // Undoes what its owner pushed when it goes: the counted styles and transforms, then the batch and the space
    // domain it saw when made. Fonts and clips are not popped.
    struct Scope {
        DrawList* drawList = nullptr;
        uint64_t styles = 0;
        uint64_t transforms = 0;
        int32_t spaceDomain = 0;
        int32_t batch = 0;
        const DrawListStyle* style = nullptr;
        Tulm::Impl::ScratchBuffer* scratch = nullptr;

        Scope() = default;
        Scope(Scope&& other) noexcept;
        Scope& operator=(Scope&&) = delete;
        ~Scope();
    };

    class PathBuilder;
    struct Buffer;
    struct DrawRange;
    struct Piece;
    struct PointAttributes;
    struct LineAttributes;
    struct ImageVertex;
    struct TriangleVertex;
    struct LineVertex;
    struct PointVertex;
    using TextVertex = Tulm::TextVertex;
    using TextBounds = Tulm::TextBounds;
    struct ScreenAnchor;
    struct LabelScope;
    struct Batch;
    struct BatchRenderables;
    class Impl;

    static DrawList* create(Context* context);
    // Gives `context` its global draw list and a draw list for each scene made from now on (once per context).
    static void install(Context& context);

    explicit DrawList(Context* context);
    ~DrawList() override;

    // Node operations.
    const utils::Entity* renderables() const override;
    size_t renderableCount() const override;
    void clear() override;
    void endFrame() override;
    void accept(SceneVisitor& visitor, float dt) override;
    void update() override;
    uint32_t contentChecksum(uint32_t seed) override;

    // Drawing state. The space domain and the batch select instance triples and batches: a batch outside 0..3
    // is ignored, a space domain outside 0..3 draws as CLIP.
    void setSpaceDomain(int domain);
    int spaceDomain() const;
    void setTextMode(int mode);
    int textMode() const;
    void setImageSpaceDomain(int domain);
    int imageSpaceDomain() const;
    void setBatch(int batch);
    int batch() const;
    void setDepthCulling(bool enable);
    bool depthCulling() const;
    void setDepthWrite(bool enable);
    bool depthWrite() const;
    // Stored as at most 7; replaces the default priority of the per-frame renderable.
    void setPriority(unsigned value);
    void getDrawState(DrawState& out) const;
    void setDrawState(const DrawState& state);
    void saveDrawState();
    void restoreDrawState();
    Screen* attachedScreen() const;
    // The current style. A slot written through it is encoded only after a push, a pop or the next reset.
    DrawListStyle& style();

    // Style stack: 1 when pushed, 0 when the slot does not have the push's type.
    int pushStyleInt(int slot, int32_t value);
    int pushStyleFloat(int slot, float value);
    int pushStyleColor(int slot, uint32_t rgba);
    int pushStyles(const DrawListStyle& style);
    size_t popStyle(size_t count);

    // Transform stack: `m` applies to a vertex before the current transform unless it replaces it.
    int pushTransform(const filament::math::mat4& m, bool replace);
    size_t popTransform(size_t count);
    // Clip stack: the clip volume of `m` replaces the current one.
    int pushClip(const filament::math::mat4& m);
    size_t popClip(size_t count);
    // Font stack; the font must not be null.
    int pushFont(Font* font);
    size_t popFont(size_t count);

    Scope scope();
    PathBuilder& path();
    RenderableBundle& batchBundle(int batch, int buffer);
    // The geometry drawn so far into one buffer of a batch (0..3 and 0..5, unchecked).
    const Buffer& batchBuffer(int batch, int buffer) const;

    // Geometry. Points are double 3-vectors unless float; inputs below the stated minimum draw nothing.
    void addPoints(const filament::math::double3* points, size_t count);
    void addPoints(const filament::math::float3* points, size_t count);
    void addPolyline(const filament::math::double3* points, size_t count, bool closed);
    void addPolyline(const filament::math::float3* points, size_t count, bool closed);
    void addLines(const filament::math::double3* points, size_t count, const uint32_t* indices, size_t indexCount);
    void addLines(const filament::math::float3* points, size_t count, const uint32_t* indices, size_t indexCount);
    void addTriangles(const filament::math::double3* points, size_t count, const uint32_t* indices, size_t indexCount);
    void addTriangles(const filament::math::float3* points, size_t count, const uint32_t* indices, size_t indexCount);
    void addShape(const Tulm::Impl::Feature& shape);
    void addShape(const Tulm::Impl::FeatureT<float, uint32_t>& shape);
    void addBox(const filament::math::double3& center, const filament::math::double3& halfExtent);
    // Columns: half axes X, Y, Z, then the centre.
    void addOrientedBox(const filament::math::mat4& box);
    // Whether such a box, through the current transform, lies wholly outside the current clip volume, so that an
    // outline of it would draw nothing; false without a clip volume or under a projective transform.
    bool boxOutsideClip(const filament::math::mat4& box) const;
    void addQuad(const filament::math::double3& center, const filament::math::double3& u,
                 const filament::math::double3& v);
    void addRect(double x, double y, double width, double height, double z);
    void addCircle(const filament::math::double3& center, const filament::math::double3& axis, int n, bool flag,
                   double radius);
    void addCylinder(const filament::math::double3& a, const filament::math::double3& b, int n, bool flag,
                     double radius);
    void addCone(const filament::math::double3& base, const filament::math::double3& apex, int n, bool flag,
                 double radius);
    void addTorusArc(const filament::math::double3& center, const filament::math::double3& axis, int segments,
                     int profileCount, bool flag, double sweepRadius, double profileRadius, double startAngle,
                     double endAngle);

    // Text: the UTF-8 bytes [text, text + length) laid out in pixels around `anchor` (which the current transform
    // moves; the clip volume does not apply) with the current font and text slots; `bounds` receives the text's
    // box in pixels relative to the anchor. Nothing for a null text or a length of 0.
    void addText(const char* text, size_t length, const filament::math::double3& anchor, TextBounds* bounds = nullptr);
    // An image quad at `origin` spanned by two edges, behind the other content or (overlay) in front of it, in the
    // image space domain; `color` (0..1) multiplies the texture, `uvRect` is (u0, v0, u1, v1).
    void addImage(filament::Texture* texture, bool overlay, const filament::math::float2& origin,
                  const filament::math::float2& edgeU, const filament::math::float2& edgeV,
                  const filament::math::float4& color, const filament::math::float4& uvRect);

    // Screen attachment. `attachScreen` sets up camera-relative world drawing for `screen` (null: the attached
    // screen) and says whether it did; each successful attach is undone by one `detachScreen`, which does
    // nothing when no attach is open. The pushes below need an attached screen: 1 when pushed, else 0.
    bool attachScreen(Screen* screen = nullptr);
    void detachScreen();
    int pushCameraTransform();
    // Scales about `position` so that one world unit spans `pixelSize` pixels there (no turn toward the camera).
    int pushBillboard(const filament::math::double3& position, double pixelSize);
    int pushClipFromWorld();
    int pushWorldFromClip();
    // Records the text mode and batch, for a group of labels placed one after another (see `LabelScope`).
    LabelScope labelScope();
    // Null before the first screen was attached.
    ScreenAnchor* screenAnchor();

    // Frame cycle. A frame that drew nothing leaves `entity` without a renderable.
    void buildRenderable(const utils::Entity& entity, const BuildOptions& options);
    // Forgets the renderer buffers of every batch without destroying them (a baker now owns them).
    void detachBuffers();
    // Adds the depth-clear quad as primitive `index` of `builder`.
    static void addDepthClear(Context* context, size_t index, uint16_t blendOrder,
                              filament::RenderableManager::Builder& builder);
    // Sets an index buffer's contents; with `copy` the bytes go into a block of their own released after upload,
    // without it the caller's memory must stay unchanged until the renderer has read it.
    static void uploadIndices(filament::Engine& engine, filament::IndexBuffer* buffer, const uint32_t* indices,
                              size_t count, bool copy);
    // The depth-clear quad of `context`, made on first use and kept until the context goes.
    static RenderableBundle& depthClearBundle(Context* context);

    // Rotates the frame (x, y, z) so that the chosen axis (0 x, 1 y, 2 z, -1 the first given slot in the order
    // z, x, y) points along the direction given in its slot; every given slot receives its rotated axis.
    static void alignFrame(const filament::math::double3& x, const filament::math::double3& y,
                           const filament::math::double3& z, filament::math::double3* slotX,
                           filament::math::double3* slotY, filament::math::double3* slotZ, int axis);

    // Called at the start of every build with the context, the attached screen and this draw list.
    std::function<void(Context*, Screen*, DrawList*)> drawCallback;
    // The style every frame starts with.
    DrawListStyle defaultStyle;
    // Copied over the changed-slot flags at each reset (which then marks every slot changed).
    std::vector<uint8_t> styleTemplateFlags = std::vector<uint8_t>(DrawListStyle::SLOT_COUNT, 0);

    Impl* impl() const { return state; }

private:
    Impl* state = nullptr;
    // addRect's five points.
    std::vector<filament::math::double3> rectScratch;
};

// A small path of double points that survives the frame reset; only `moveTo` empties it.
class DrawList::PathBuilder {
public:
    explicit PathBuilder(DrawList* owner) : owner(owner) {}
    ~PathBuilder();
    PathBuilder(const PathBuilder&) = delete;
    PathBuilder& operator=(const PathBuilder&) = delete;

    PathBuilder& moveTo(const filament::math::double3& p);
    // These need a current point (after `moveTo`); n intermediate points are added before the end point.
    PathBuilder& lineTo(const filament::math::double3& p, size_t n = 0);
    PathBuilder& quadTo(const filament::math::double3& c, const filament::math::double3& e, size_t n);
    PathBuilder& cubicTo(const filament::math::double3& c1, const filament::math::double3& c2,
                         const filament::math::double3& e, size_t n);
    PathBuilder& markClosed();
    PathBuilder& close();
    PathBuilder& drawPoints();
    PathBuilder& stroke();

    const filament::math::double3* points() const { return block; }
    size_t size() const { return count; }
    size_t capacity() const { return cap; }
    bool isClosed() const { return closed != 0; }

private:
    void append(const filament::math::double3& p);
    // Appends the n inner samples of a curve, `at(t, 1 - t)` for t in 1/(n+1) steps.
    template <typename Curve> void appendCurve(size_t n, Curve&& at);

    DrawList* owner;
    filament::math::double3* block = nullptr;
    size_t count = 0;
    size_t cap = 0;
    uint8_t closed = 0;
};

} // namespace Tulm
