/*
 * Keeps a node's place in the scene tree in two forms: double matrices here with parent links in
 * the node manager, and single-precision copies in Filament's transform manager. A node starts
 * with a row only and takes its two entities when something needs them, ancestors first. The outer
 * entity holds the local transform and the inner one the content transform, under which the
 * children hang. Changes go to the double form first, get a new placement stamp, and are then
 * copied to Filament if the entities exist. Bounds, billboards and the tree walk build on the
 * double form.
 */
#include "Tulm/Scene/Node.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Crc32.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Scene/CameraMatrices.h"
#include "Tulm/Scene/NodeManager.h"
#include "Tulm/Scene/SceneGraphVisitor.h"

#include <filament/Engine.h>
#include <filament/TransformManager.h>
#include <math/mat3.h>
#include <math/quat.h>
#include <utils/EntityManager.h>
#include <utils/NameComponentManager.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace Tulm {

using namespace filament::math;

namespace {

constexpr double tolerance = 1e-4;
constexpr double pi = 3.141592653589793;

// Leaves a zero vector as it is, and one whose squared length is within 1e-4 of 1 without
// rescaling.
double3 normalizedUnlessUnit(double3 d) {
    const double l2 = dot(d, d);
    if (std::abs(l2 - 1.0) > tolerance && l2 > 0.0) {
        d /= std::sqrt(l2);
    }
    return d;
}

double3 normalizedOrZero(const double3& d) {
    const double l2 = dot(d, d);
    return l2 > 0.0 ? d / std::sqrt(l2) : d;
}

// The angle between a unit d and the reference, 0 and pi within the tolerance, negated for d.x < 0.
double signedAngle(const double3& d, const double3& reference) {
    const double c = dot(d, reference);
    double angle;
    if (std::abs(c - 1.0) <= tolerance) {
        angle = 0.0;
    } else if (std::abs(c + 1.0) <= tolerance) {
        angle = pi;
    } else {
        // Rounding can push the cosine just past 1, where acos would give NaN.
        angle = std::acos(std::clamp(c, -1.0, 1.0));
    }
    return d.x < 0 ? -angle : angle;
}

// Main thread only, like the nodes; shared by all contexts, so a stamp never repeats.
uint64_t placementCounter = 0;

uint64_t nextPlacement() {
    return ++placementCounter;
}

} // namespace

// Every stamp is taken from this counter, so while it stands still no node of any context has been
// created, moved, re-hung or turned by the code here, and a cache can skip walking its nodes.
uint64_t Node::latestPlacementStamp() {
    return placementCounter;
}

Node::Node(Context* context) : Base(context, NODE), placement(nextPlacement()) {
    context->getNodeManager()->create(this);
}

Node::~Node() {
    NodeManager* nodes = context->getNodeManager();
    if (hasEntities()) {
        context->getEngine()->destroy(static_cast<utils::Entity>(*this));
        context->getTransformManager()->destroy(transformEntity);
    }
    // A refused node still counts as one with the node manager; it must be taken off that count
    // before it goes.
    if (refused) {
        nodes->noteRecovered();
    }
    // Children become roots: Filament orphans their transforms; they then take their own render origin.
    std::vector<Node*> orphans;
    // The children are collected while the row still exists, because the sibling links are read
    // through it.
    for (uint32_t c = nodes->getFirstChild(row); c; c = nodes->getNext(c)) {
        orphans.push_back(nodes->getNode(c));
    }
    nodes->destroy(row);
    // This has to follow the row's destruction: syncTransform asks isRoot, which must already say
    // yes for the orphans.
    for (Node* orphan : orphans) {
        if (orphan) {
            orphan->placement = nextPlacement();
            orphan->syncTransform();
        }
    }
    if (!hasEntities()) {
        return;
    }
    if (utils::NameComponentManager* names = context->getNameManager()) {
        names->removeComponent(*this);
    }
    utils::EntityManager& entities = *context->getEntityManager();
    entities.destroy(*this);
    entities.destroy(transformEntity);
}

// The result is a null entity when the engine has none left, so callers must check it.
utils::Entity Node::getEntity() const {
    // Taking the entities changes nothing the node answers but this.
    const_cast<Node*>(this)->takeEntities();
    return *this;
}

utils::Entity Node::getTransformEntity() const {
    const_cast<Node*>(this)->takeEntities();
    return transformEntity;
}

// Parents need their entities before a child can hang under them. For a chain A, B, C without
// entities, C collects B then A and serves them in reverse: A, B, then C itself. If B is refused,
// A keeps what it got and C is marked refused as well.
bool Node::takeEntities() {
    if (hasEntities()) {
        return true;
    }
    Node* parent = getParent();
    if (parent && !parent->hasEntities()) {
        std::vector<Node*> missing;
        for (Node* a = parent; a && !a->hasEntities(); a = a->getParent()) {
            missing.push_back(a);
        }
        for (auto a = missing.rbegin(); a != missing.rend(); ++a) {
            if (!(*a)->takeOwnEntities()) {
                noteRefusal();
                return false;
            }
        }
    }
    return takeOwnEntities();
}

// Each node reports a refusal once until it recovers; the node manager's answer decides whether
// this one is logged.
void Node::noteRefusal() {
    if (refused) {
        return;
    }
    refused = true;
    if (context->getNodeManager()->noteRefused()) {
        Logger::warn("Node::takeEntities() -> the engine has no entities left, nodes that need them are not drawn : {}",
                     utils::EntityManager::getMaxEntityCount());
    }
}

bool Node::takeOwnEntities() {
    utils::EntityManager& entities = *context->getEntityManager();
    NodeManager* nodes = context->getNodeManager();
    // Both at once: the entity manager locks once per call.
    utils::Entity made[2];
    entities.create(2, made);
    if (made[0].isNull() || made[1].isNull()) {
        // A node holds both entities or neither, so the one that was made is given back.
        for (utils::Entity e : made) {
            if (!e.isNull()) {
                entities.destroy(e);
            }
        }
        noteRefusal();
        return false;
    }
    if (refused) {
        refused = false;
        nodes->noteRecovered();
    }
    static_cast<utils::Entity&>(*this) = made[0];
    transformEntity = made[1];
    filament::TransformManager& transforms = *context->getTransformManager();
    const Node* parent = getParent();
    transforms.create(transformEntity,
                      parent ? transforms.getInstance(*parent) : filament::TransformManager::Instance{});
    // The inner entity hangs under the outer one, so its Filament world transform is parent *
    // local * content. Any content transform set before the entities existed is handed over here.
    transforms.create(*this, transforms.getInstance(transformEntity), mat4f(contentTransform));
    syncTransform();
    // A child hung here with entities while this node was refused its own has been a Filament root until now.
    for (uint32_t c = nodes->getFirstChild(row); c; c = nodes->getNext(c)) {
        if (Node* child = nodes->getNode(c); child && child->hasEntities()) {
            transforms.setParent(transforms.getInstance(child->transformEntity), transforms.getInstance(*this));
        }
    }
    return true;
}

bool Node::isRoot() const {
    return context->getNodeManager()->getParent(row) == 0;
}

// Only a root has the render origin taken off; its descendants inherit the shift through
// Filament's hierarchy. The subtraction is done in doubles before the cast: a root at x =
// 10000000.25 with origin 10000000 reaches Filament as 0.25, while cast first it would lose the
// quarter, floats being 1 apart there.
void Node::syncTransform() {
    if (!hasEntities()) {
        return;
    }
    filament::TransformManager& transforms = *context->getTransformManager();
    mat4 m = local;
    if (isRoot()) {
        m[3].xyz -= renderOrigin;
    }
    transforms.setTransform(transforms.getInstance(transformEntity), mat4f(m));
}

// The parent must belong to the same context, since its row number is looked up in this node's own
// node manager. Row 0 stands for no parent.
void Node::setParent(Node* parent) {
    NodeManager* nodes = context->getNodeManager();
    const uint32_t p = parent ? parent->row : 0;
    if (nodes->getParent(row) == p) {
        // Filament's parent was set with the node manager's link and follows it when a parent goes.
        return;
    }
    // The link comes before everything below: takeEntities and syncTransform both read the new
    // parent from the node manager.
    nodes->link(row, p);
    placement = nextPlacement();
    if (!hasEntities()) {
        // Filament knows nothing below a node without entities.
        return;
    }
    filament::TransformManager& transforms = *context->getTransformManager();
    filament::TransformManager::Instance to{};
    // A child with entities makes its parent take some too. If the parent is refused, the child
    // becomes a Filament root for now, and takeOwnEntities hangs it back once the parent gets its
    // entities.
    if (parent && parent->takeEntities()) {
        to = transforms.getInstance(static_cast<const utils::Entity&>(*parent));
    }
    transforms.setParent(transforms.getInstance(transformEntity), to);
    // Becoming or ceasing to be a root changes what Filament must be given, unless the root's render origin is
    // the world's: Filament then holds the local transform either way.
    if (renderOrigin != double3(0.0)) {
        syncTransform();
    }
}

Node* Node::getParent() const {
    const NodeManager* nodes = context->getNodeManager();
    return nodes->getNode(nodes->getParent(row));
}

size_t Node::childCount() const {
    const NodeManager* nodes = context->getNodeManager();
    size_t count = 0;
    for (uint32_t c = nodes->getFirstChild(row); c; c = nodes->getNext(c)) {
        ++count;
    }
    return count;
}

// Fills exactly n slots, from the head of the child list, so newest first, the reverse of the
// order in visit. With two children and n = 3 the last slot gets null.
void Node::getChildren(Node** children, size_t n) const {
    const NodeManager* nodes = context->getNodeManager();
    uint32_t c = nodes->getFirstChild(row);
    for (size_t i = 0; i < n; ++i) {
        children[i] = c ? nodes->getNode(c) : nullptr;
        if (c) {
            c = nodes->getNext(c);
        }
    }
}

// Walks the tree depth first, parents before children, without recursion. The stack belongs to the
// visitor, so one visitor can run only one walk at a time: a nested walk with it would clear the
// rows still waiting. The visitor must also not delete nodes whose rows wait there, as each row's
// node is used at once.
void Node::visit(SceneGraphVisitor& visitor) {
    const NodeManager* nodes = context->getNodeManager();
    const uint32_t start = row;
    if (start == 0) {
        return;
    }
    auto& stack = visitor.walkStack;
    stack.clear();
    stack.emplace_back(start, 0);
    while (!stack.empty()) {
        const auto [r, k] = stack.back();
        stack.pop_back();
        visitor.depth = k;
        visitor.row = r;
        Node* node = nodes->getNode(r);
        // The mask has three fields, of 16, 8 and 8 bits, and each must share a bit with the
        // visitor's. Node mask 0x01010003 against 0x01010002 leaves 0x01010002 and passes; against
        // 0x01020002 the middle field is empty, and the node is skipped with its whole subtree.
        const uint32_t m = node->visibilityMask & (visitor.mask | visitor.extraMask);
        if (!(m & 0xFFFFu) || !(m & 0xFF0000u) || !(m & 0xFF000000u)) {
            continue;
        }
        // The head of the child list is pushed first and popped last: siblings come out oldest first.
        if (visitor.visit(node)) {
            // The children are read after the visit, so those the visitor has just added are
            // walked too.
            for (uint32_t c = nodes->getFirstChild(r); c; c = nodes->getNext(c)) {
                stack.emplace_back(c, k + 1);
            }
        }
    }
}

void Node::setTransform(const mat4& m) {
    local = m;
    placement = nextPlacement();
    syncTransform();
}

void Node::setTransform(const mat4f& m) {
    setTransform(mat4(m));
}

// Built from the double matrices, so it needs no entities and includes no render origin. Ancestors
// contribute their content transform, but the node's own is left out: it acts on what hangs below
// the node, not on its placement.
mat4 Node::getWorldTransform() const {
    const NodeManager* nodes = context->getNodeManager();
    mat4 world = local;
    for (uint32_t p = nodes->getParent(row); p; p = nodes->getParent(p)) {
        const Node* parent = nodes->getNode(p);
        world = parent->local * parent->contentTransform * world;
    }
    return world;
}

// Stamps only grow, so any change to a node on the path makes this maximum larger than before; a
// world transform cached with it is current while the value is the same.
uint64_t Node::newestPlacementOnPath() const {
    const NodeManager* nodes = context->getNodeManager();
    uint64_t newest = placement;
    for (uint32_t p = nodes->getParent(row); p; p = nodes->getParent(p)) {
        if (const Node* parent = nodes->getNode(p)) {
            newest = std::max(newest, parent->placement);
        }
    }
    return newest;
}

Node::TransformRef Node::localTransformRef() const {
    filament::TransformManager& transforms = *context->getTransformManager();
    const utils::Entity entity = getTransformEntity();
    if (entity.isNull()) {
        return {nullptr, 0};
    }
    const auto i = transforms.getInstance(entity);
    return {&transforms.getTransform(i), i.asValue()};
}

// Unlike getWorldTransform, this is Filament's single-precision matrix, relative to the root's
// render origin, and asking for it makes the node take entities. The pointer leads into the
// transform manager's storage, so it should be read before transforms are added or removed.
Node::TransformRef Node::worldTransformRef() const {
    filament::TransformManager& transforms = *context->getTransformManager();
    const utils::Entity entity = getTransformEntity();
    if (entity.isNull()) {
        return {nullptr, 0};
    }
    const auto i = transforms.getInstance(entity);
    return {&transforms.getWorldTransform(i), i.asValue()};
}

// No new stamp: the origin changes only what Filament is given, not the world transform.
void Node::setRenderOrigin(const double3& origin) {
    renderOrigin = origin;
    syncTransform();
}

void Node::setName(const char* name) {
    utils::NameComponentManager* names = context->getNameManager();
    // Filament keeps the name on the node entity.
    if (!names || !name || !takeEntities()) {
        return;
    }
    if (!names->hasComponent(*this)) {
        names->addComponent(*this);
    }
    names->setName(names->getInstance(*this), name);
}

const char* Node::getName() const {
    utils::NameComponentManager* names = context->getNameManager();
    if (!names || !hasEntities() || !names->hasComponent(*this)) {
        return nullptr;
    }
    return names->getName(names->getInstance(*this));
}

// A mode other than 1 to 3 leaves no billboard bit. The content transform stays as it was until
// the next applyBillboard, which works out to the identity for a cleared mode.
void Node::setBillboard(int mode) {
    flags &= ~BILLBOARD_MASK;
    if (mode == 1) {
        flags |= BILLBOARD_Y;
    } else if (mode == 2) {
        flags |= BILLBOARD_Z;
    } else if (mode == 3) {
        flags |= BILLBOARD_FULL;
    }
    flags |= BILLBOARD_CHANGED;
}

// Gives the turn that brings one content axis towards the camera's back axis: +z for mode 1, -y
// for mode 2, -z for mode 3.
mat4 Node::billboardRotation(int mode, const double3& back, const double3& up) {
    if (mode == 1 || mode == 2) {
        // Turn about one axis: the camera's back axis projected onto the plane of that axis.
        const int axis = mode == 1 ? 1 : 2;
        double3 d = normalizedUnlessUnit(back);
        // Looking straight down the axis, the back vector has no part left in the plane. As a
        // camera tips into that view, the projection of its back tends to -up, so taking that
        // avoids a jump.
        if (std::abs(d[axis] - 1.0) <= tolerance) {
            d = normalizedUnlessUnit(-up);
        }
        d[axis] = 0.0;
        d = normalizedOrZero(d);
        if (mode == 1) {
            // With the back axis at (1,0,0) the angle is +90 degrees, which turns +z onto +x; at
            // (-1,0,0) the sign flips and +z goes to -x.
            return mat4::rotation(signedAngle(d, {0.0, 0.0, 1.0}), double3{0.0, 1.0, 0.0});
        }
        return mat4::rotation(signedAngle(d, {0.0, -1.0, 0.0}), double3{0.0, 0.0, 1.0});
    }
    if (mode == 3) {
        const double3& d = back;
        const double x = dot(d, double3{0.0, 0.0, -1.0});
        // Back points along +z, opposite to the content's -z: the cross product below would vanish
        // and give no axis, so a half turn about y is returned directly.
        if (std::abs(x + 1.0) <= tolerance) {
            mat4 half;
            half[0][0] = -1.0;
            half[2][2] = -1.0;
            return half;
        }
        if (std::abs(x - 1.0) <= tolerance) {
            return mat4{};
        }
        const double3 axis = normalizedOrZero(cross(double3{0.0, 0.0, -1.0}, d));
        const double c = std::clamp(x / std::sqrt(dot(d, d)), -1.0, 1.0);
        return mat4(quat::fromAxisAngle(axis, std::acos(c)));
    }
    return mat4{};
}

void Node::applyBillboard(const CameraMatrices& camera) {
    int mode = 0;
    if (flags & BILLBOARD_Y) {
        mode = 1;
    } else if (flags & BILLBOARD_Z) {
        mode = 2;
    } else if (flags & BILLBOARD_FULL) {
        mode = 3;
    }
    // The camera's own axes in the world: rows of the view's rotation, columns of the model's.
    const mat4& c = camera.model;
    // With the local transform split into its translation T and the rest a, local * content
    // becomes T * b * a: the node's own rotation and scale act first, then the turn, about the
    // node's position and in its parent's axes. The inverse needs a local transform without zero
    // scale.
    const mat4 b = billboardRotation(mode, c[2].xyz, c[1].xyz);
    mat4 a = local;
    a[3] = double4{0.0, 0.0, 0.0, 1.0};
    const mat3 a3 = a.upperLeft();
    const mat4 aInverse(inverse(a3));
    contentTransform = aInverse * b * a;
    // Children hang under the content transform, so their world transforms have changed.
    placement = nextPlacement();
    if (hasEntities()) {
        filament::TransformManager& transforms = *context->getTransformManager();
        transforms.setTransform(transforms.getInstance(*this), mat4f(contentTransform));
    }
}

const utils::Entity* Node::renderables() const {
    return nullptr;
}

size_t Node::renderableCount() const {
    return 0;
}

void Node::clear() {}

void Node::endFrame() {
    flags &= ~UPDATED;
}

void Node::accept(SceneVisitor&, float) {}

void Node::update() {}

// Hashes the entity ids in their order, not what the entities show; a node without renderables
// passes the seed through. An override must keep renderables() at least renderableCount() long.
uint32_t Node::contentChecksum(uint32_t seed) {
    const size_t n = renderableCount();
    if (n == 0) {
        return seed;
    }
    static_assert(sizeof(utils::Entity) == 4, "entities are hashed as their 32-bit ids");
    return crc32(seed, renderables(), n * sizeof(utils::Entity));
}

Node::Bounds Node::localBounds() const {
    return Bounds{{0, 0, 0}, {0, 0, 0}};
}

mat4 Node::boundsMatrix(const mat4& transform) const {
    const Bounds b = localBounds();
    const double* h = b.halfExtent;
    // All half extents zero means no content, even when the centre is set; the axes then come out
    // zero.
    if (h[0] * h[0] + h[1] * h[1] + h[2] * h[2] == 0.0) {
        mat4 none(0.0);
        none[3][3] = 1.0;
        return none;
    }
    const double f = static_cast<double>(0.01f);
    // The product with a scale-and-offset matrix, without its 48 products by zero.
    mat4 placed;
    for (int i = 0; i < 3; ++i) {
        // Each half extent is at least 0.01 in the node's units, so a flat box keeps some
        // thickness: (2, 0, 3) becomes (2, 0.01, 3).
        placed[i] = transform[i] * std::max(std::abs(h[i]), f);
    }
    placed[3] = transform[0] * b.center[0] + transform[1] * b.center[1] + transform[2] * b.center[2] + transform[3];
    return placed;
}

Node::ScreenRect Node::screenBounds(const mat4& toScreen, const mat4* box) const {
    const mat4 b = box ? *box : boundsMatrix(getWorldTransform());
    // Recognises the empty matrix from boundsMatrix, which would otherwise project to the world
    // origin's place on the screen instead of the zero rectangle.
    if (b[0][0] == 0.0 && b[1][0] == 0.0 && b[1][1] == 0.0 && b[1][2] == 0.0 && b[2][0] == 0.0 && b[2][1] == 0.0 &&
        b[2][2] == 0.0) {
        return ScreenRect{0, 0, 0, 0, 0};
    }
    return projectBox(b, toScreen, true);
}

// Returns the rectangle around the eight projected corners, with the smallest or largest corner
// depth. Nothing is clipped: the rectangle bounds the box only when every corner lies in front of
// the camera, with w above zero.
Node::ScreenRect projectBox(const mat4& box, const mat4& m, bool nearest) {
    // The projection is linear before the divide: project the centre and the axes once, then add up the corners.
    // Component by component, so the corners go several at a time, with the sums of the vector forms in their
    // order (a product with the matrix starts from zero; a corner is the centre, then each axis added or taken).
    double centre[4];
    double axes[3][4];
    for (int r = 0; r < 4; ++r) {
        centre[r] = 0.0 + m[0][r] * box[3][0] + m[1][r] * box[3][1] + m[2][r] * box[3][2] + m[3][r] * 1.0;
        for (int a = 0; a < 3; ++a) {
            axes[a][r] = 0.0 + m[0][r] * box[a][0] + m[1][r] * box[a][1] + m[2][r] * box[a][2] + m[3][r] * 0.0;
        }
    }
    // Corner bit n set: plus axis n. Adding the negated axis is taking it.
    static constexpr double s0[8] = {-1, 1, -1, 1, -1, 1, -1, 1};
    static constexpr double s1[8] = {-1, -1, 1, 1, -1, -1, 1, 1};
    static constexpr double s2[8] = {-1, -1, -1, -1, 1, 1, 1, 1};
    double c[4][8];
    for (int r = 0; r < 4; ++r) {
        for (int corner = 0; corner < 8; ++corner) {
            // Corner 5 is binary 101, so it is the centre plus axis 0, minus axis 1, plus axis 2.
            c[r][corner] = centre[r] + s0[corner] * axes[0][r] + s1[corner] * axes[1][r] + s2[corner] * axes[2][r];
        }
    }
    double x[8], y[8], z[8];
    for (int corner = 0; corner < 8; ++corner) {
        // The divide comes only now, corner by corner: w differs between corners under
        // perspective, so the axes could not be added after it.
        x[corner] = c[0][corner] / c[3][corner];
        y[corner] = c[1][corner] / c[3][corner];
        z[corner] = c[2][corner] / c[3][corner];
    }
    double minX = DBL_MAX, minY = DBL_MAX, minZ = DBL_MAX;
    double maxX = -DBL_MAX, maxY = -DBL_MAX, maxZ = -DBL_MAX;
    for (int corner = 0; corner < 8; ++corner) {
        minX = std::min(minX, x[corner]);
        minY = std::min(minY, y[corner]);
        minZ = std::min(minZ, z[corner]);
        maxX = std::max(maxX, x[corner]);
        maxY = std::max(maxY, y[corner]);
        maxZ = std::max(maxZ, z[corner]);
    }
    return {minX, minY, maxX - minX, maxY - minY, nearest ? minZ : maxZ};
}

} // namespace Tulm
