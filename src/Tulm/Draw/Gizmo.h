#pragma once

#include "Tulm/Resource/RenderableBundle.h"
#include "Tulm/Scene/Node.h"
#include "Tulm/Scene/PickRay.h"
#include "Tulm/Scene/TRS.h"

#include <math/mat3.h>
#include <math/mat4.h>
#include <math/quat.h>
#include <math/vec3.h>
#include <math/vec4.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace Tulm {

class ShapeSet;

// The transform manipulator: a node that draws translation arrows, rotation rings or scale handles around its
// target, lets the pointer drag them and writes the resulting transform back. It reaches the target only through
// three plain functions (read local, write local, read world), so anything with a 4x4 transform can be moved, and
// reports a drag's progress through three listeners. The handles keep a constant size on screen and are drawn
// over everything before them. The editor makes one per view and attaches them all to the selection.
// Main thread only.
class Gizmo : public Node {
public:
    enum Mode : int32_t { NONE = 0, TRANSLATE = 1, ROTATE = 2, SCALE = 3 };
    enum class Orientation { Local, World, View };

    // Bits of `gizmoFlags`.
    static constexpr uint32_t MODE_CHANGED = 0x1;
    static constexpr uint32_t EDITOR_MARK = 0x2; // set at construction and by the editor; read by nothing here
    static constexpr uint32_t TARGET_CHANGED = 0x4;
    static constexpr uint32_t TARGET_CHECKED = 0x10; // the target was a live engine object when attached
    static constexpr uint32_t ORIENT_LOCAL = 0x100;
    static constexpr uint32_t ORIENT_WORLD = 0x200;
    static constexpr uint32_t ORIENT_VIEW = 0x400;
    static constexpr uint32_t DRAG_BEGAN = 0x10000000;
    static constexpr uint32_t DRAG_MOVED = 0x20000000;
    static constexpr uint32_t DRAG_DELIVERED = 0x40000000;
    static constexpr uint32_t DRAG_ENDED = 0x80000000;
    static constexpr uint32_t DRAG_PHASES = 0xF0000000;

    using GetTransformFn = void (*)(void* target, filament::math::mat4& out);
    using SetTransformFn = void (*)(void* target, const filament::math::mat4& in);
    using Listener = std::function<void(Gizmo* gizmo, void* target, const filament::math::mat4& before,
                                        const filament::math::mat4& after, const Impl::TRS& delta)>;

    struct Style {
        float shaftRadius = 0.01f;
        float shaftEnd = 0.9f;
        float handleSize = 0.1f;
        float tip = 1.0f;
        // Red, green, blue, highlight, white, orange: R, G, B, A bytes.
        uint8_t colors[6][4] = {{255, 0, 0, 255},   {0, 255, 0, 255},     {0, 0, 255, 255},
                                {255, 255, 0, 255}, {255, 255, 255, 255}, {255, 128, 0, 255}};
        int32_t sideCount = 32;
        int32_t ringSegments = 64;
        float sizeInPixels = 256.0f;
    };

    class Mesh;
    struct Part;
    struct State;

    static Gizmo* create(Context* context);
    explicit Gizmo(Context* context);
    ~Gizmo() override;

    // Attaches to a node (null detaches) with the node's own transform functions.
    void attach(Node* target);
    // Nothing when the target is the gizmo itself; the functions are stored in every other case.
    void attach(void* target, GetTransformFn getLocal, SetTransformFn setLocal, GetTransformFn getWorld);
    void* getTarget() const { return target; }

    void setMode(Mode mode);
    Mode getMode() const { return mode; }
    void setOrientation(Orientation orientation);
    // The first orientation bit set; Local when none is.
    Orientation getOrientation() const;
    bool isDragging() const { return (gizmoFlags & DRAG_PHASES) != 0; }
    int hoverHandle() const;
    int activeHandle() const;
    // Where the handles are drawn this frame: origin, orientation and on-screen scale.
    const filament::math::mat4& gizmoMatrix() const;
    const State& getState() const { return *state; }

    const utils::Entity* renderables() const override;
    size_t renderableCount() const override;
    void accept(SceneVisitor& visitor, float dt) override;
    void update() override;
    uint32_t contentChecksum(uint32_t seed) override;
    Bounds localBounds() const override;
    bool pick(PickQuery& query, const filament::math::mat4* box, float* distance) override;
    bool handleEvent(uint32_t eventBits, PickContext& context) override;

    // Transform and geometry operations of the gizmo's update and handle builder.
    struct Decomposition {
        filament::math::mat4 rotation{};
        filament::math::double3 scale{1.0};
        filament::math::double3 translation{0.0};
        filament::math::double3 shear{0.0}; // xy, xz, yz
        filament::math::double4 perspective{0.0, 0.0, 0.0, 1.0};
    };
    // False, leaving `out` alone, when M cannot be decomposed.
    static bool decomposeMatrix(const filament::math::mat4& M, Decomposition& out);
    static void setFromMatrix(Impl::TRS& trs, const filament::math::mat4& M);
    static void setRotation(Impl::TRS& trs, const filament::math::double4& q);
    static filament::math::mat3 rotationMatrix(Impl::TRS& trs);
    static double signedAngle(const filament::math::double3& a, const filament::math::double3& b,
                              const filament::math::double3& axis);
    // `axes` holds the gizmo axes as its first three columns.
    static int axisFacesCamera(int i, const filament::math::mat4& axes, const filament::math::mat4& camera);
    static int ringEdgeOn(int i, const filament::math::mat4& axes, const filament::math::mat4& camera);
    static filament::math::double3 projectOnAxis(int i, const PickRay& ray, const filament::math::mat4& axes,
                                                 const filament::math::double3& origin);
    // False when the ray runs along the plane; `point` then keeps its value.
    static bool projectOnPlane(int i, const PickRay& ray, const filament::math::mat4& axes,
                               const filament::math::double3& origin, filament::math::double3& point);
    // True when the segment is parallel to the plane (`out` untouched then).
    static bool intersectSegmentPlane(const filament::math::double3& normal, const filament::math::double3& point,
                                      const filament::math::double3& a, const filament::math::double3& b,
                                      filament::math::double3* out);
    static filament::math::mat4 ringFacing(int i, const filament::math::mat4& gizmo,
                                           const filament::math::mat4& camera);
    // Turns x, d and s so that d becomes `target`.
    static void alignFrame(filament::math::float3& x, filament::math::float3& d, filament::math::float3& s,
                           const filament::math::float3& target);
    static filament::math::double4 quatFromAxisAngle(const filament::math::double3& axis, double angle);

    Listener onBegin;
    Listener onChange;
    Listener onEnd;
    uint32_t gizmoFlags = MODE_CHANGED | EDITOR_MARK | TARGET_CHANGED | ORIENT_WORLD;

private:
    void removeRenderable();
    void place(const filament::math::mat4& W, const filament::math::mat4& L);
    void drag(const filament::math::mat4& W, const filament::math::mat4& L);
    void placeHandles();
    void buildRenderable();
    ShapeSet* currentPickSet() const;
    // The render origin of the tree the gizmo hangs in: Filament gets the gizmo matrix relative to it.
    filament::math::double3 renderOrigin() const;

    RenderableBundle bundle;
    std::unique_ptr<State> state;
    void* target = nullptr;
    GetTransformFn getLocal;
    SetTransformFn setLocal;
    GetTransformFn getWorld;
    Mode mode = NONE;
};

} // namespace Tulm
