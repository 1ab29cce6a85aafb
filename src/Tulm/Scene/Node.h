#pragma once

#include "Tulm/Core/Base.h"
#include "Tulm/Scene/Pickable.h"

#include <math/mat4.h>
#include <math/vec3.h>

#include <cstddef>
#include <cstdint>

#include <utils/Entity.h>

namespace Tulm {

class SceneGraphVisitor;
class SceneVisitor;
template <typename T> struct CameraMatricesT;

// The scene-graph node. Its hierarchy and its double-precision local transform live in the context's node
// manager and in the node; a walk, a world transform or a pick never needs the engine. What Filament draws, names
// or lights needs entities, and the engine has few (131,071 live in all), so a node takes its two entities on
// first need (`getEntity`: a renderable, a name, a Filament child) and not before; most nodes of a venue never do.
// A node with entities has a parent with entities: taking them takes the missing ancestors' first.
//
// On its entities: the transform entity carries the local transform and hangs under the parent's node entity; the
// node entity (this object's `utils::Entity` part, reached through `getEntity`) hangs under the transform entity,
// carries what the node draws and its name, and takes the billboard rotation, so children turn with it.
//
// Filament keeps single-precision transforms. The node keeps its local transform in double precision, world
// transforms are made in doubles along the node manager's links, and Filament gets floats: a root node hands
// Filament its transform relative to its render origin, which a scene moves near its camera, so map-scale
// coordinates stay precise where they are seen. Float world matrices read from Filament (`worldTransformRef`)
// are therefore relative to the root's render origin.
//
// When the engine has no entities left, the node stays without: it is still walked, placed and picked, but draws
// nothing; the node manager counts it and the first such node of a shortage logs a line.
//
// Main thread only.
class Node : public Base, private utils::Entity, public Pickable {
public:
    static constexpr uint64_t ACCEPT_EVERY_VISIT = 0x8;
    static constexpr uint64_t ORIENTATION_REFRESH = 0x20;
    static constexpr uint64_t BILLBOARD_Y = 0x400;
    static constexpr uint64_t BILLBOARD_Z = 0x800;
    static constexpr uint64_t BILLBOARD_FULL = 0x1000;
    static constexpr uint64_t BILLBOARD_MASK = 0x1C00;
    static constexpr uint64_t BILLBOARD_CHANGED = 0x2000;
    static constexpr uint64_t PICKABLE = 0x20000;
    static constexpr uint64_t NO_PICK_CHILDREN = 0x100000;

    struct Bounds {
        double center[3];
        double halfExtent[3];
    };
    struct ScreenRect {
        double x, y, width, height, depth;
    };
    struct TransformRef {
        const filament::math::mat4f* matrix;
        uint32_t instance;
    };

    explicit Node(Context* context);
    ~Node() override;

    // Hierarchy. Null makes the node a root. A node must not become a descendant of itself.
    void setParent(Node* parent);
    Node* getParent() const;
    size_t childCount() const;
    // Writes exactly n entries: the first children, newest first, then nulls.
    void getChildren(Node** children, size_t n) const;
    // Depth-first, pre-order, siblings in attach order; subtrees that fail the visitor's mask are skipped.
    void visit(SceneGraphVisitor& visitor);

    void setTransform(const filament::math::mat4& local);
    void setTransform(const filament::math::mat4f& local);
    const filament::math::mat4& getTransform() const { return local; }
    filament::math::mat4 getWorldTransform() const;
    // What the node's children are placed in, on top of the node's own transform (a billboard's turn).
    const filament::math::mat4& getContentTransform() const { return contentTransform; }
    TransformRef localTransformRef() const;
    TransformRef worldTransformRef() const;

    // Only meaningful on roots: Filament gets the root's transform relative to this point.
    void setRenderOrigin(const filament::math::double3& origin);
    const filament::math::double3& getRenderOrigin() const { return renderOrigin; }

    void setName(const char* name);
    const char* getName() const;

    // 1 turns about Y, 2 about Z, 3 fully to the camera; any other value: no billboard.
    void setBillboard(int mode);
    // The turn B of a billboard mode for a camera whose back and up axes (world) are given; identity for mode 0.
    static filament::math::mat4 billboardRotation(int mode, const filament::math::double3& back,
                                                  const filament::math::double3& up);
    // Turns the node entity toward the camera of `camera`; called by the scene visitor.
    void applyBillboard(const CameraMatricesT<double>& camera);

    virtual const utils::Entity* renderables() const;
    virtual size_t renderableCount() const;
    virtual void clear();
    // Once a frame, before input is delivered; clears the "updated in this frame" bit.
    virtual void endFrame();
    // The scene visitor reached the node; dt is the frame's time step in seconds.
    virtual void accept(SceneVisitor& visitor, float dt);
    // Once a frame from the scene preparation of a screen that collected this node.
    virtual void update();
    virtual uint32_t contentChecksum(uint32_t seed);
    // The node's box in its own space; all zero when it has none.
    virtual Bounds localBounds() const;
    // The box transform of the local bounds placed by `transform`; diag(0, 0, 0, 1) without bounds. It must depend
    // on `transform` and `localBounds()` alone: the pick walk keeps boxes while both stay.
    virtual filament::math::mat4 boundsMatrix(const filament::math::mat4& transform) const;
    // Given a box, it must depend on its arguments alone: the pick walk keeps rectangles while box and view stay.
    virtual ScreenRect screenBounds(const filament::math::mat4& toScreen, const filament::math::mat4* box) const;

    // Raised (from one counter for all nodes) whenever the node's local or content transform or its parent
    // changes, so the newest stamp along a path tells whether the world transform at its end may have moved.
    uint64_t placementStamp() const { return placement; }
    // The newest stamp any node was given: while it stays, no world transform anywhere has moved.
    static uint64_t latestPlacementStamp();
    // The newest stamp from this node up to its root: while it stays, this node's world transform has not moved.
    uint64_t newestPlacementOnPath() const;

    // The node entity, taken with the transform entity on first call (ancestors' first); null when the engine
    // has none left.
    utils::Entity getEntity() const;
    utils::Entity getTransformEntity() const;
    // Whether the node holds its entities; asking changes nothing.
    bool hasEntities() const { return !transformEntity.isNull(); }
    // Where the node entity is kept, for `renderables` of a node that draws on it once `getEntity` took it.
    const utils::Entity* entityAddress() const { return this; }

    // 0xFFFFFFFF: every screen group, every view, every layer.
    uint32_t visibilityMask = 0xFFFFFFFFu;

private:
    friend class NodeManager;
    // Hands the local transform to Filament, relative to the render origin when the node is a root.
    void syncTransform();
    bool isRoot() const;
    // Takes the entities of this node and of the ancestors that lack theirs, top down; false when refused.
    bool takeEntities();
    // This node's own, under a parent that has entities or none.
    bool takeOwnEntities();
    // Counts the node as refused once; the first refused node of a shortage logs it.
    void noteRefusal();

    // Next to the flags and the mask, which every walk reads too.
    uint64_t placement;
    utils::Entity transformEntity;
    // In the node manager; it writes the number whenever the row moves.
    uint32_t row = 0;
    // The engine refused the node its entities and the node manager counts it.
    bool refused = false;
    filament::math::mat4 local;
    // The node entity's local transform (identity unless a billboard turned it).
    filament::math::mat4 contentTransform;
    filament::math::double3 renderOrigin{0.0};
};

// Projects the eight corners of a box transform through M; depth is the nearest or the farthest projected depth.
Node::ScreenRect projectBox(const filament::math::mat4& box, const filament::math::mat4& m, bool nearest);

} // namespace Tulm
