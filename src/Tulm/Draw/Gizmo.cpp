/*
 * Draws the manipulator's handles at its target, turns pointer events into a drag and tells the
 * listeners about it. The work is spread over a frame: accept copies the camera, handleEvent
 * records pointer rays and sets a drag phase in gizmoFlags, and update acts on both. In update the
 * target's matrices are read, the gizmo is placed (which also writes a drag's result to the
 * target), the mesh is rebuilt, and then the listeners run and the phase moves on. The phase bits
 * and the shared state are the link between these steps, so update places the handles with the
 * camera of the last accept, and picking meets the shapes where the last update put them.
 */
#include "Tulm/Draw/Gizmo.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Crc32.h"
#include "Tulm/Draw/DrawList.h"
#include "Tulm/Draw/UploadPool.h"
#include "Tulm/Draw/detail/BuiltInMaterial.h"
#include "Tulm/Draw/detail/GizmoState.h"
#include "Tulm/Scene/PickContext.h"
#include "Tulm/Scene/PickEvent.h"
#include "Tulm/Scene/PickVisitor.h"
#include "Tulm/Scene/SceneVisitor.h"

#include <filament/Box.h>
#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/Material.h>
#include <filament/RenderableManager.h>
#include <filament/TransformManager.h>
#include <filament/VertexBuffer.h>
#include <utils/EntityManager.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <unordered_set>

namespace Tulm {

using namespace filament::math;

namespace {

// The pointer must have been made from a Base*, as attach(Node*) does: a cast from void* restores
// the address only when it names the type that was stored, so casting straight to Node* could give
// a wrong one.
Node* asNode(void* target) {
    return static_cast<Node*>(static_cast<Base*>(target));
}

void nodeLocal(void* target, mat4& out) {
    out = asNode(target)->getTransform();
}

void nodeSetLocal(void* target, const mat4& in) {
    asNode(target)->setTransform(in);
}

void nodeWorld(void* target, mat4& out) {
    out = asNode(target)->getWorldTransform();
}

// handleEvent looks its whole event value up here, so a value with several event bits combined
// matches none of these unless it equals one entry exactly.
const std::unordered_set<uint32_t>& takenEvents() {
    static const std::unordered_set<uint32_t> events{PickEvent::HOVER_ENTER, PickEvent::HOVER_MOVE,
                                                     PickEvent::HOVER_LEAVE, PickEvent::PRESS,
                                                     PickEvent::DRAG,        PickEvent::RELEASE};
    return events;
}

} // namespace

Gizmo* Gizmo::create(Context* context) {
    return new Gizmo(context);
}

Gizmo::Gizmo(Context* context)
    : Node(context), bundle(context), state(std::make_unique<State>()), getLocal(nodeLocal), setLocal(nodeSetLocal),
      getWorld(nodeWorld) {
    type = GIZMO;
    flags |= 0x7C000;
    // The material is the registry's.
    bundle.mask &= ~(RenderableBundle::MATERIAL | RenderableBundle::MATERIAL_INSTANCE);
    bundle.entity = context->getEntityManager()->create();
    // The transform component is made once and stays for the gizmo's life; later frames replace
    // only the renderable on this entity.
    context->getTransformManager()->create(bundle.entity);

    State& s = *state;
    s.engine = context->getEngine();
    s.material = detail::builtInMaterial(context, "::gizmo", "materials/gizmo.filamat", "Gizmo::Gizmo()");
    filament::MaterialInstance* mi = s.material ? s.material->getDefaultInstance() : nullptr;
    // Both tables are indexed by Mode, so slot 0 (NONE) stays unused and the loop below fills 1 to
    // 3.
    s.meshes.resize(4);
    s.pickSets.resize(4);
    for (int m = TRANSLATE; m <= SCALE; ++m) {
        // These meshes are templates: update copies the current one into drawMesh before turning
        // or recolouring anything.
        Impl::buildGizmoMesh(m, s.style, mi, s.meshes[size_t(m)]);
        Impl::buildGizmoPickSet(m, s.style, s.pickSets[size_t(m)]);
    }
}

Gizmo::~Gizmo() {
    onEnd = nullptr;
    onChange = nullptr;
    onBegin = nullptr;
    bundle.release(bundle.mask);
}

void Gizmo::attach(Node* node) {
    // The cast through Base gives the address that asNode undoes, and that the other overload
    // compares with the gizmo's own. A null node still installs the node functions.
    attach(node ? static_cast<void*>(static_cast<Base*>(node)) : nullptr, nodeLocal, nodeSetLocal, nodeWorld);
}

void Gizmo::attach(void* t, GetTransformFn local, SetTransformFn set, GetTransformFn world) {
    if (t == static_cast<void*>(static_cast<Base*>(this))) {
        return;
    }
    // The flags change only with a new target, while the three functions below are replaced even
    // when the same target is attached again.
    if (t != target) {
        target = t;
        if (!t) {
            // TARGET_CHECKED lets update notice that an engine object has died. A target without
            // it is used until it is replaced, so its owner must detach it before destroying it.
            gizmoFlags &= ~(TARGET_CHANGED | TARGET_CHECKED);
        } else if (context->isLive(static_cast<const Base*>(t))) {
            gizmoFlags |= TARGET_CHECKED;
        } else {
            gizmoFlags &= ~TARGET_CHECKED;
        }
        gizmoFlags |= TARGET_CHANGED;
    }
    getLocal = local;
    setLocal = set;
    getWorld = world;
}

void Gizmo::setMode(Mode m) {
    if (m != mode) {
        mode = m;
        // The change is only noted here; update removes or rebuilds the renderable.
        gizmoFlags |= MODE_CHANGED;
    }
}

void Gizmo::setOrientation(Orientation o) {
    // All three bits are cleared first, so one remains and the order of the tests in
    // getOrientation does not matter. No change flag is needed because place reads the orientation
    // each time it runs; a drag keeps the axes it captured at its start.
    gizmoFlags &= ~(ORIENT_LOCAL | ORIENT_WORLD | ORIENT_VIEW);
    gizmoFlags |= o == Orientation::Local ? ORIENT_LOCAL : (o == Orientation::World ? ORIENT_WORLD : ORIENT_VIEW);
}

Gizmo::Orientation Gizmo::getOrientation() const {
    if (gizmoFlags & ORIENT_LOCAL) {
        return Orientation::Local;
    }
    if (gizmoFlags & ORIENT_WORLD) {
        return Orientation::World;
    }
    if (gizmoFlags & ORIENT_VIEW) {
        return Orientation::View;
    }
    return Orientation::Local;
}

int Gizmo::hoverHandle() const {
    return state->hover;
}

int Gizmo::activeHandle() const {
    return state->active;
}

const mat4& Gizmo::gizmoMatrix() const {
    return state->gizmoMatrix;
}

const utils::Entity* Gizmo::renderables() const {
    return &bundle.entity;
}

size_t Gizmo::renderableCount() const {
    return 1;
}

// Null covers no target, mode NONE and an empty set, so pick and handleEvent need this one test
// before using the shapes. The set still belongs to the state.
ShapeSet* Gizmo::currentPickSet() const {
    if (!target || mode <= NONE || mode > SCALE) {
        return nullptr;
    }
    ShapeSet& set = state->pickSets[size_t(mode)];
    return set.size() ? &set : nullptr;
}

// Takes away the renderable component only; the entity and its transform remain for the next
// build. The component check lets callers run it repeatedly.
void Gizmo::removeRenderable() {
    filament::RenderableManager& rm = state->engine->getRenderableManager();
    if (rm.hasComponent(bundle.entity)) {
        rm.destroy(bundle.entity);
    }
}

double3 Gizmo::renderOrigin() const {
    const Node* root = this;
    while (const Node* parent = root->getParent()) {
        // A gizmo without a parent is its own root.
        root = parent;
    }
    return root->getRenderOrigin();
}

void Gizmo::accept(SceneVisitor& visitor, float) {
    const SceneVisitor::CameraSnapshot& snap = visitor.snapshot();
    State& s = *state;
    s.camera = snap.matrices.model;
    s.view = viewFromModel(s.camera);
    s.projection = snap.matrices.projection;
    s.pixel[0] = snap.inverseWidth;
    s.pixel[1] = snap.inverseHeight;
    s.pixel[2] = snap.aspect;
    // The last move has been reported, so previous becomes equal to current: if the pointer now
    // rests, the step between entries 1 and 2 is zero. Entry 0 keeps the press.
    if (gizmoFlags & DRAG_DELIVERED) {
        s.rays[1] = s.rays[2];
        s.hits[1] = s.hits[2];
    }
}

void Gizmo::update() {
    State& s = *state;
    // This must come before the getters run on the target. A dead target is dropped and
    // TARGET_CHANGED is set, so the block below removes the renderable in the same call.
    if ((gizmoFlags & TARGET_CHECKED) && target && !context->isLive(static_cast<const Base*>(target))) {
        target = nullptr;
        gizmoFlags &= ~TARGET_CHECKED;
        gizmoFlags |= TARGET_CHANGED;
        getLocal = nodeLocal;
        setLocal = nodeSetLocal;
        getWorld = nodeWorld;
    }
    if (gizmoFlags & TARGET_CHANGED) {
        gizmoFlags &= ~TARGET_CHANGED;
        if (!target) {
            removeRenderable();
            return;
        }
    }
    bool draw = true;
    if (gizmoFlags & MODE_CHANGED) {
        gizmoFlags &= ~MODE_CHANGED;
        if (mode == NONE) {
            removeRenderable();
            return;
        }
    } else if (mode == NONE) {
        // Mode NONE without a fresh change: the renderable is already gone, so only drawing is
        // skipped and the drag phases below are still handled.
        draw = false;
    }
    if (draw && target && mode > NONE && mode <= SCALE) {
        mat4 W, L;
        // Both matrices are read before place, because place may write a new transform to the
        // target.
        getWorld(target, W);
        getLocal(target, L);
        place(W, L);
        const mat4& G = s.gizmoMatrix;
        mat4 relative = G;
        // The origin is subtracted in double, before the conversion to float. At 1e7 units
        // neighbouring floats are 1 apart, so converting first would make a distant gizmo jump in
        // whole units.
        relative[3].xyz -= renderOrigin();
        filament::TransformManager& tm = *context->getTransformManager();
        tm.setTransform(tm.getInstance(bundle.entity), mat4f(relative));
        // A fresh copy each frame: placeHandles moves vertices and buildRenderable recolours them
        // in place, so without it turns and fading would pile up. placeHandles needs the matrix
        // from place and must finish before the vertices are uploaded.
        s.drawMesh.copyFrom(s.meshes[size_t(mode)]);
        placeHandles();
        buildRenderable();
    }

    // Copies keep both matrices the same for all three calls, whatever a listener does to the
    // gizmo.
    const mat4 before = s.before;
    const mat4 after = s.after;
    // A press and release between two updates leave both DRAG_BEGAN and DRAG_ENDED set, so onBegin
    // and onEnd run in this one call, in that order.
    if (onBegin && (gizmoFlags & DRAG_BEGAN)) {
        onBegin(this, target, before, after, s.delta);
    }
    if (onChange && (gizmoFlags & DRAG_MOVED)) {
        onChange(this, target, before, after, s.delta);
    }
    if (onEnd && (gizmoFlags & DRAG_ENDED)) {
        onEnd(this, target, before, after, s.delta);
    }
    if (gizmoFlags & DRAG_ENDED) {
        s.active = -1;
        s.hover = -1;
        gizmoFlags &= ~DRAG_PHASES;
    } else if (gizmoFlags & (DRAG_BEGAN | DRAG_MOVED)) {
        // DRAG_DELIVERED keeps isDragging true while no event is pending and triggers no listener.
        // A usual drag goes BEGAN, DELIVERED, MOVED, DELIVERED, ENDED, then no phase at all.
        gizmoFlags = (gizmoFlags & ~DRAG_PHASES) | DRAG_DELIVERED;
    }
}

void Gizmo::buildRenderable() {
    State& s = *state;
    Mesh& mesh = s.drawMesh;
    filament::Engine& engine = *s.engine;

    // Highlight: the dragged handle, else the hovered one; while dragging the others fade.
    const int handle = isDragging() ? s.active : s.hover;
    if (handle >= 0 && size_t(handle) < mesh.parts.size()) {
        for (size_t p = 0; p < mesh.parts.size(); ++p) {
            const Part& part = mesh.parts[p];
            if (int(p) != handle && !isDragging()) {
                continue;
            }
            // minIndex and maxIndex are an inclusive range of vertices, not positions in the index
            // buffer.
            for (uint64_t v = part.minIndex; v <= part.maxIndex && v < mesh.vertices.size(); ++v) {
                uint8_t* c = mesh.vertices[v].color;
                if (int(p) == handle) {
                    std::memcpy(c, s.style.colors[3], 4);
                } else {
                    for (int k = 0; k < 4; ++k) {
                        // Alpha fades along with the colour: 255 becomes 63.
                        c[k] = uint8_t(std::clamp(int(float(c[k]) * 0.25f), 0, 255));
                    }
                }
            }
        }
    }

    // Taken after placeHandles has turned the camera-facing parts, and in the gizmo's own space,
    // since the entity's transform is applied separately.
    float3 lo{FLT_MAX}, hi{-FLT_MAX};
    for (const Mesh::Vertex& v : mesh.vertices) {
        lo = min(lo, v.position);
        hi = max(hi, v.position);
    }
    if (!mesh.vertices.empty()) {
        const float3 c = (lo + hi) * 0.5f;
        const float3 h = (hi - lo) * 0.5f;
        for (int i = 0; i < 3; ++i) {
            bundle.bounds[i] = c[i];
            bundle.bounds[3 + i] = h[i];
        }
    }

    using Attribute = filament::VertexAttribute;
    using Type = filament::VertexBuffer::AttributeType;
    if (!mesh.vertices.empty()) {
        const size_t capacity = mesh.vertices.capacity();
        // The buffer is sized by the vector's capacity, not its size, so it is remade only when
        // the vector has grown past it. The renderable refers to the old buffer and has to go
        // before that is released.
        if (!bundle.vertexBuffer || bundle.vertexBuffer->getVertexCount() < capacity) {
            removeRenderable();
            bundle.release(RenderableBundle::VERTEX_BUFFER);
            bundle.vertexBuffer = filament::VertexBuffer::Builder()
                                      .bufferCount(1)
                                      .vertexCount(uint32_t(capacity))
                                      .attribute(Attribute::POSITION, 0, Type::FLOAT3, 0, sizeof(Mesh::Vertex))
                                      .attribute(Attribute::UV0, 0, Type::FLOAT2, 12, sizeof(Mesh::Vertex))
                                      .attribute(Attribute::COLOR, 0, Type::UBYTE4, 20, sizeof(Mesh::Vertex))
                                      .normalized(Attribute::COLOR)
                                      .build(engine);
        }
        // The renderer reads uploads later on its own thread: hand it a copy the release callback returns.
        const size_t bytes = mesh.vertices.size() * sizeof(Mesh::Vertex);
        void* block = UploadPool::acquire(bytes);
        std::memcpy(block, mesh.vertices.data(), bytes);
        bundle.vertexBuffer->setBufferAt(engine, 0,
                                         filament::VertexBuffer::BufferDescriptor(block, bytes, &UploadPool::release));
    }
    if (!mesh.indices.empty()) {
        const size_t capacity = mesh.indices.capacity();
        if (!bundle.indexBuffer || bundle.indexBuffer->getIndexCount() < capacity) {
            removeRenderable();
            bundle.release(RenderableBundle::INDEX_BUFFER);
            bundle.indexBuffer = filament::IndexBuffer::Builder()
                                     .indexCount(uint32_t(capacity))
                                     .bufferType(filament::IndexBuffer::IndexType::USHORT)
                                     .build(engine);
        }
        const size_t bytes = mesh.indices.size() * sizeof(uint16_t);
        void* block = UploadPool::acquire(bytes);
        std::memcpy(block, mesh.indices.data(), bytes);
        bundle.indexBuffer->setBuffer(engine,
                                      filament::IndexBuffer::BufferDescriptor(block, bytes, &UploadPool::release));
    }
    if (mesh.parts.empty() || !bundle.vertexBuffer || !bundle.indexBuffer) {
        removeRenderable();
        return;
    }

    // Consecutive parts with one type and material draw as one primitive.
    std::vector<Part>& merged = s.primitives;
    merged.clear();
    for (const Part& p : mesh.parts) {
        if (!merged.empty() && merged.back().type == p.type && merged.back().materialInstance == p.materialInstance) {
            Part& m = merged.back();
            // Keeping the first part's offset and minimum works only if the parts lie back to back
            // in the index buffer with rising vertex ranges. Offsets 0 and 36 with 36 indices each
            // become one draw of 72 from offset 0.
            m.maxIndex = p.maxIndex;
            m.indexCount += p.indexCount;
        } else {
            merged.push_back(p);
        }
    }
    const bool depthClear = DrawList::depthClearBundle(context).material != nullptr;
    // The depth clear takes primitive slot 0 when its material exists, and the handles move up by
    // one.
    const size_t first = depthClear ? 1 : 0;
    filament::RenderableManager::Builder builder(merged.size() + first);
    if (depthClear) {
        DrawList::addDepthClear(context, 0, 0, builder);
    }
    for (size_t k = 0; k < merged.size(); ++k) {
        const Part& p = merged[k];
        builder.geometry(k + first, filament::RenderableManager::PrimitiveType::TRIANGLES, bundle.vertexBuffer,
                         bundle.indexBuffer, size_t(p.indexOffset), size_t(p.minIndex), size_t(p.maxIndex),
                         size_t(p.indexCount));
        if (p.materialInstance) {
            builder.material(k + first, p.materialInstance);
        }
        // The blend order equals the slot, so the depth clear comes first and the handles follow
        // in part order.
        builder.blendOrder(k + first, uint16_t(k + first));
    }
    const float3 centre{float(bundle.bounds[0]), float(bundle.bounds[1]), float(bundle.bounds[2])};
    const float3 half{float(bundle.bounds[3]), float(bundle.bounds[4]), float(bundle.bounds[5])};
    // A mesh that is flat along an axis has a half extent of 0 there; the minimum keeps the box
    // from being empty.
    builder.boundingBox(filament::Box{centre, max(half, float3(1e-4f))})
        .priority(6)
        .culling(false)
        .castShadows(false)
        .receiveShadows(false);
    removeRenderable();
    builder.build(engine, bundle.entity);
}

// Chains mode, target address, vertex count and vertex bytes into one checksum, stopping early
// when there is nothing to draw. From 65536 bytes up it reads the last 32768 bytes and then the
// first 32768, which bounds the cost.
uint32_t Gizmo::contentChecksum(uint32_t seed) {
    const int32_t m = mode;
    uint32_t crc = crc32(seed, &m, sizeof(m));
    const uint64_t t = reinterpret_cast<uintptr_t>(target);
    crc = crc32(crc, &t, sizeof(t));
    if (mode == NONE) {
        return crc;
    }
    const Mesh& mesh = state->drawMesh;
    const uint64_t count = mesh.vertices.size();
    if (count == 0) {
        return crc;
    }
    crc = crc32(crc, &count, sizeof(count));
    const auto* bytes = reinterpret_cast<const uint8_t*>(mesh.vertices.data());
    const size_t size = count * sizeof(Mesh::Vertex);
    if (size < 65536) {
        return crc32(crc, bytes, size);
    }
    crc = crc32(crc, bytes + size - 32768, 32768);
    return crc32(crc, bytes, 32768);
}

Node::Bounds Gizmo::localBounds() const {
    Bounds b{{0, 0, 0}, {0, 0, 0}};
    if (!target) {
        return b;
    }
    double3 centre{0.0}, half{0.0};
    if (mode == TRANSLATE || mode == SCALE) {
        // In gizmo space this box runs from -0.1 to 1.1 on each axis, around handles that point
        // along the positive axes; the rings' box is centred on the origin.
        centre = double3{0.5};
        half = double3{0.6};
    } else if (mode == ROTATE) {
        half = double3{0.9};
    } else {
        return b;
    }
    // The handles' box as drawn this frame, in the node's own space: the pick walk keeps a box while the node's
    // placement and its bounds stay, and the handles move with the target and the camera, not with the node.
    const mat4 M = inverse(getWorldTransform()) * state->gizmoMatrix;
    const double3 c = (M * double4(centre, 1.0)).xyz;
    for (int i = 0; i < 3; ++i) {
        b.center[i] = c[i];
        // Absolute values give the axis-aligned box around the turned one. At unit scale, a 45
        // degree turn about z makes a half extent of 0.9 into 0.9 * (0.707 + 0.707) = 1.27 in x.
        b.halfExtent[i] = std::abs(M[0][i]) * half.x + std::abs(M[1][i]) * half.y + std::abs(M[2][i]) * half.z;
    }
    return b;
}

bool Gizmo::pick(PickQuery& query, const mat4* box, float* distance) {
    if (!(query.eventBits & 0xF9F)) {
        return false;
    }
    // The cheap tests run first: the event mask, then the node's box, and only then the handle
    // shapes. The distance is left as the box test reported it.
    if (!Pickable::pick(query, box, distance)) {
        return false;
    }
    ShapeSet* set = currentPickSet();
    if (!set) {
        return false;
    }
    const PickRay& ray = query.context->ray();
    if (set->pick(ray.worldNear, ray.worldFar, nullptr, -1) < 0) {
        return false;
    }
    // A gizmo in front takes the pointer from whatever lies behind it.
    query.stop = true;
    return true;
}

bool Gizmo::handleEvent(uint32_t eventBits, PickContext& context) {
    ShapeSet* set = currentPickSet();
    if (!set || !takenEvents().count(eventBits)) {
        return false;
    }
    State& s = *state;
    const PickRay& ray = context.ray();
    double3 hit = s.hits[2];
    // During a drag only the active handle is tested, so passing over another one does not switch
    // to it. The hit starts from the last known point.
    const int picked = set->pick(ray.worldNear, ray.worldFar, &hit, s.active >= 0 ? s.active : -1);
    s.hover = picked;
    if (eventBits == PickEvent::PRESS) {
        // A press that misses clears the active handle too and lets the event go on to others.
        s.active = picked;
        if (picked < 0) {
            return false;
        }
        gizmoFlags = (gizmoFlags & ~DRAG_PHASES) | DRAG_BEGAN;
        // Entry 0 is the press, 1 the previous event and 2 the current one; starting them equal
        // makes the first motion zero.
        s.rays[0] = s.rays[1] = s.rays[2] = ray;
        s.hits[0] = s.hits[1] = s.hits[2] = hit;
        return true;
    }
    // Hover events end here: the highlight has been updated above, but the event is not consumed.
    if (s.active < 0 || !isDragging() || (eventBits != PickEvent::DRAG && eventBits != PickEvent::RELEASE)) {
        return false;
    }
    if (gizmoFlags & DRAG_BEGAN) {
        // The update has not seen the begin yet: keep it, so the drag is set up and onBegin still runs (before
        // onEnd when the drag also ends in this frame).
        if (eventBits == PickEvent::RELEASE) {
            gizmoFlags |= DRAG_ENDED;
        }
    } else {
        // A release replaces the pending phase, so drag applies no further motion and onEnd
        // reports the delta as it stands.
        gizmoFlags = (gizmoFlags & ~DRAG_PHASES) | (eventBits == PickEvent::RELEASE ? DRAG_ENDED : DRAG_MOVED);
    }
    s.rays[1] = s.rays[2];
    s.rays[2] = ray;
    s.hits[1] = s.hits[2];
    s.hits[2] = hit;
    return true;
}

} // namespace Tulm
