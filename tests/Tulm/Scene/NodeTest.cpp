// Nodes: the hierarchy in the node manager, walks, transforms in double precision, bounds, checksums, billboards.
#include "SharedContext.h"

#include "Tulm/Core/Crc32.h"
#include "Tulm/Input/InputState.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/CameraMatrices.h"
#include "Tulm/Scene/Node.h"
#include "Tulm/Scene/NodeManager.h"
#include "Tulm/Scene/PickHandler.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/SceneGraphVisitor.h"
#include "Tulm/Scene/SceneVisitor.h"
#include "Tulm/Scene/Screen.h"
#include "Tulm/Scene/TRS.h"

#include <filament/Camera.h>
#include <filament/RenderableManager.h>
#include <filament/Scene.h>
#include <filament/TransformManager.h>
#include <math/mat4.h>
#include <utils/EntityManager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace filament::math;

namespace {

// Records the walk order by node name and depth.
struct Recorder : Tulm::SceneGraphVisitor {
    // Returning false keeps the walk out of the node's children but not out of its siblings, and
    // the node itself is already recorded by then. With `stopAt` null the result is true for every
    // node.
    bool visit(Tulm::Node* node) override {
        order += node->getName() ? node->getName() : "?";
        order += std::to_string(depth);
        order += ' ';
        return !(stopAt && node == stopAt);
    }
    std::string order;
    Tulm::Node* stopAt = nullptr;
};

std::string walk(Tulm::Node* root, uint32_t mask = 0xFFFFFFFFu, Tulm::Node* stopAt = nullptr) {
    Recorder r;
    r.mask = mask;
    r.stopAt = stopAt;
    root->visit(r);
    return r.order;
}

std::string children(const Tulm::Node* node, size_t n) {
    // The slots start as a bogus non-null pointer, so one that getChildren left unwritten could
    // not pass for an empty slot. Slots beyond the last child must come back null and print as
    // "-": two children read into four slots give "BA--".
    std::vector<Tulm::Node*> out(n, reinterpret_cast<Tulm::Node*>(1));
    node->getChildren(out.data(), n);
    std::string s;
    for (Tulm::Node* c : out) {
        s += c ? c->getName() : "-";
    }
    return s;
}

// Filament's transform parent of a node's transform entity, as an entity id (0 for none).
uint32_t filamentParent(Tulm::Context* context, const Tulm::Node* node) {
    auto& tm = *context->getTransformManager();
    // A node has two entities, a transform entity and a node entity. The transform entity is
    // looked up here because it is the one that hangs under the parent; a root's has no parent,
    // which gives the id 0.
    return tm.getParent(tm.getInstance(node->getTransformEntity())).getId();
}

// Whether `n` is `top` or lies below it.
bool under(const Tulm::Node* n, const Tulm::Node* top) {
    // The search starts at `n` itself, so a node counts as lying under itself. The random tests
    // rely on that to skip a setParent that would close a loop.
    for (; n; n = n->getParent()) {
        if (n == top) {
            return true;
        }
    }
    return false;
}

// How far Filament's world matrix of the node's transform entity is from the node's own world transform relative
// to its root's render origin, the largest difference of an element.
double filamentWorldError(Tulm::Context* context, const Tulm::Node* node) {
    // Only the origin of the topmost node counts, so the chain is climbed first; an origin set on
    // a node further down must have no effect.
    const Tulm::Node* root = node;
    while (root->getParent()) {
        root = root->getParent();
    }
    mat4 expected = node->getWorldTransform();
    // The origin is subtracted in doubles, before the comparison with Filament's float matrix, so
    // that large coordinates cancel without losing digits.
    expected[3].xyz -= root->getRenderOrigin();
    auto& tm = *context->getTransformManager();
    const mat4f world = tm.getWorldTransform(tm.getInstance(node->getTransformEntity()));
    double error = 0.0;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            // Both matrices are indexed by column first, then row, so column 3 holds the
            // translation.
            error = std::max(error, std::abs(double(world[c][r]) - expected[c][r]));
        }
    }
    return error;
}

// Owns the nodes that a test puts in `made`. A test that destroys one of them itself must take it
// out of the list first, or TearDown would destroy it a second time. The alias below gives the
// fixture the name Node, which is why the tests spell out Tulm::Node for the engine's class.
struct Fixture : ::testing::Test {
    Tulm::Node* make(const char* name) {
        auto* n = new Tulm::Node(context);
        // Giving a name also makes the node take its engine entities. Tests about nodes without
        // entities therefore create them with `new` instead of through this helper.
        n->setName(name);
        made.push_back(n);
        return n;
    }
    void TearDown() override {
        // Nodes go in the order they were made, so a parent often goes before its children. That
        // works because destroying a parent leaves its children alive as roots.
        for (Tulm::Node* n : made) {
            context->destroy(n);
        }
    }
    Tulm::Context* context = sharedContext();
    std::vector<Tulm::Node*> made;
};

using Node = Fixture;

} // namespace

TEST_F(Node, AttachWalkDestroyAndDetach) {
    Tulm::Node* p = make("P");
    Tulm::Node* a = make("A");
    Tulm::Node* b = make("B");
    Tulm::Node* c = make("C");
    a->setParent(p);
    b->setParent(p);
    c->setParent(a);

    struct Step {
        const char* name;
        std::string children;  // of P, 4 slots
        std::string walkOrder; // from P
    };
    // Each row is checked after the action that precedes it below.
    const Step steps[] = {
        {"attach A then B", "BA--", "P0 A1 C2 B1 "},
        {"setParent with the current parent changes nothing", "BA--", "P0 A1 C2 B1 "},
        {"B detached becomes a root", "A---", "P0 A1 C2 "},
        {"B attached again is the newest child", "BA--", "P0 A1 C2 B1 "},
    };
    // The two strings run in opposite directions: getChildren lists the newest child first, while
    // the walk visits the oldest first. Attaching A and then B gives "BA--" but the walk "A1 C2
    // B1", with C straight after its parent A.
    EXPECT_EQ(children(p, 4), steps[0].children) << steps[0].name;
    EXPECT_EQ(walk(p), steps[0].walkOrder) << steps[0].name;
    EXPECT_EQ(p->childCount(), 2u);

    b->setParent(p);
    EXPECT_EQ(children(p, 4), steps[1].children) << steps[1].name;
    EXPECT_EQ(walk(p), steps[1].walkOrder) << steps[1].name;

    // Detaching B takes it out of P's list without disturbing A or the subtree below A.
    b->setParent(nullptr);
    EXPECT_EQ(children(p, 4), steps[2].children) << steps[2].name;
    EXPECT_EQ(walk(p), steps[2].walkOrder) << steps[2].name;
    EXPECT_EQ(b->getParent(), nullptr);
    EXPECT_EQ(filamentParent(context, b), 0u) << "a root in Filament's hierarchy too";

    b->setParent(p);
    EXPECT_EQ(children(p, 4), steps[3].children) << steps[3].name;
    EXPECT_EQ(walk(p), steps[3].walkOrder) << steps[3].name;
    EXPECT_EQ(b->getParent(), p);
    EXPECT_EQ(filamentParent(context, b), p->getEntity().getId())
        << "the transform entity hangs under the parent's node entity";
    EXPECT_EQ(filamentParent(context, c), a->getEntity().getId());

    // getChildren writes exactly n entries.
    EXPECT_EQ(children(a, 4), "C---");
    // With room for no entries nothing may be written, although A has a child.
    EXPECT_EQ(children(a, 0), "");
    EXPECT_EQ(children(c, 2), "--");
}

TEST_F(Node, DestroyingAParentOrphansItsChildren) {
    Tulm::Node* p = make("P");
    Tulm::Node* a = make("A");
    Tulm::Node* b = make("B");
    a->setParent(p);
    b->setParent(p);
    // The two translations differ so that a leftover parent would show: with P's still applied A
    // would stand at (11, 2, 3), without it at (1, 2, 3).
    a->setTransform(mat4::translation(double3{1, 2, 3}));
    p->setTransform(mat4::translation(double3{10, 0, 0}));
    // P was made first, so it is the first entry; it is removed because the test destroys it
    // itself.
    made.erase(made.begin());
    context->destroy(p);
    EXPECT_TRUE(context->isLive(a));
    EXPECT_TRUE(context->isLive(b));
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_EQ(b->getParent(), nullptr);
    EXPECT_EQ(walk(a), "A0 ");
    EXPECT_EQ(walk(b), "B0 ");
    EXPECT_EQ(filamentParent(context, a), 0u);
    // An orphan's local transform is its world transform now.
    EXPECT_EQ(a->getWorldTransform()[3].xyz, (double3{1, 2, 3}));
}

// Random parent changes (to the same parent, to none, to another), moves, render origins and deletions: after
// each step every node's Filament parent is its parent's node entity, Filament's world matrix is the node's own
// world transform relative to its root's render origin, and siblings come out in the order the links give.
TEST_F(Node, FilamentFollowsRandomHierarchyChanges) {
    // The fixed seed repeats the same sequence on each run, so a step number in a failure message
    // can be reached again with the same standard library.
    std::mt19937 random(7);
    // Gives an index from 0 to n - 1. `n` must not be 0, since n - 1 would wrap round to the
    // largest size_t.
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    std::vector<Tulm::Node*> live;
    for (int i = 0; i < 40; ++i) {
        live.push_back(make("n"));
        live.back()->setTransform(mat4::translation(double3{double(i), double(pick(5)), 0.5 * double(i % 3)}));
    }
    for (int step = 0; step < 400; ++step) {
        Tulm::Node* n = live[pick(live.size())];
        switch (pick(6)) {
        case 0:
            n->setParent(n->getParent());
            break;
        case 1:
            n->setParent(nullptr);
            break;
        case 2:
            n->setTransform(mat4::translation(double3{double(pick(9)), 1, 2}));
            break;
        case 3:
            // Any node can be picked here, not just a root. An origin on a node below a root must
            // stay without effect until that node becomes a root itself.
            n->setRenderOrigin(double3{double(pick(4)), 0, 0});
            break;
        case 4:
            // Nothing is added during this test, so this limit keeps at least ten nodes alive and
            // the calls of `pick` on the list valid.
            if (live.size() > 10) {
                made.erase(std::find(made.begin(), made.end(), n));
                live.erase(std::find(live.begin(), live.end(), n));
                context->destroy(n);
            }
            break;
        default: {
            Tulm::Node* to = live[pick(live.size())];
            // `to` may be `n` itself or one of its descendants; attaching there would make a cycle
            // that the climbs to the root could never leave.
            if (!under(to, n)) {
                n->setParent(to);
            }
        }
        }
        // Every node is checked after every step, not just the changed one, because a deletion
        // moves another node's row and a parent change moves whole subtrees.
        for (Tulm::Node* m : live) {
            Tulm::Node* parent = m->getParent();
            ASSERT_EQ(filamentParent(context, m), parent ? parent->getEntity().getId() : 0u) << "step " << step;
            ASSERT_LE(filamentWorldError(context, m), 1e-4) << "step " << step;
            size_t count = m->childCount();
            std::vector<Tulm::Node*> kids(count);
            m->getChildren(kids.data(), count);
            // Checks the links in the other direction: each node found in a child list must name
            // the owner of the list as its parent.
            for (Tulm::Node* k : kids) {
                ASSERT_EQ(k->getParent(), m) << "step " << step;
            }
        }
    }
}

TEST_F(Node, TheMovedLastRowKeepsItsLinks) {
    // Rows follow the order of creation: X P S L T K. Destroying X moves K into its row and leaves
    // K P S L T, so T is the last row when S goes. The order of these calls decides which node is
    // moved in each half of the test.
    Tulm::Node* gone = make("X");
    Tulm::Node* p = make("P");
    Tulm::Node* s1 = make("S");
    Tulm::Node* last = make("L");
    Tulm::Node* s2 = make("T");
    Tulm::Node* child = make("K"); // the last row: it moves into X's row
    s1->setParent(p);
    last->setParent(p);
    s2->setParent(p);
    child->setParent(last);
    Tulm::NodeManager* nodes = context->getNodeManager();
    // The count includes row 0, which holds no node, so the last row in use is the count minus
    // one.
    const uint32_t lastRowBefore = nodes->getInstanceCount() - 1;
    // Guards the premise of the test: if K were not in the last row, destroying X would move some
    // other node.
    ASSERT_EQ(nodes->getNode(lastRowBefore), child);
    made.erase(made.begin());
    context->destroy(gone);
    // K moved into X's row and kept its parent; L still lists it.
    EXPECT_EQ(child->getParent(), last);
    EXPECT_EQ(children(last, 2), "K-");
    EXPECT_EQ(children(p, 4), "TLS-");
    EXPECT_EQ(walk(p), "P0 S1 L1 K2 T1 ");
    // Now destroy S: the last row is T, the head of P's child list, which must keep its links.
    const uint32_t lastRow = nodes->getInstanceCount() - 1;
    ASSERT_EQ(nodes->getNode(lastRow), s2);
    made.erase(std::find(made.begin(), made.end(), s1));
    context->destroy(s1);
    EXPECT_EQ(children(p, 4), "TL--");
    EXPECT_EQ(walk(p), "P0 L1 K2 T1 ");
    EXPECT_EQ(s2->getParent(), p);
}

TEST_F(Node, MasksAndInactiveNodesHideSubtrees) {
    Tulm::Node* root = make("R");
    Tulm::Node* a = make("A");
    Tulm::Node* b = make("B");
    Tulm::Node* c = make("C");
    a->setParent(root);
    b->setParent(root);
    c->setParent(a);
    // The next masks show the fields. 0x02FFFFFF shares no bit with the top byte 0x01, so A is
    // hidden although the rest matches. 0xFFFF0001 still shows A, so the low 16 bits are one field
    // in which a single common bit is enough. 0xFF00FFFF leaves the second byte empty and matches
    // no node.
    a->visibilityMask = 0x01FFFFFFu; // layer 0 only
    EXPECT_EQ(walk(root, 0x01FFFFFFu), "R0 A1 C2 B1 ");
    EXPECT_EQ(walk(root, 0x02FFFFFFu), "R0 B1 ") << "a layer switched off hides the whole subtree";
    EXPECT_EQ(walk(root, 0xFFFF0001u), "R0 A1 C2 B1 ");
    EXPECT_EQ(walk(root, 0xFF00FFFFu), "") << "every field must match, the walk's root included";
    EXPECT_EQ(walk(root, 0xFFFFFFFFu, a), "R0 A1 B1 ") << "a visitor that refuses to descend";
}

TEST_F(Node, WorldTransformsStayDoubleFarFromTheOrigin) {
    Tulm::Node* root = make("R");
    Tulm::Node* site = make("S");
    Tulm::Node* item = make("I");
    site->setParent(root);
    item->setParent(site);
    site->setTransform(mat4::translation(double3{500000.123456, -4000000.5, 12.25}));
    // The offsets are far below what a float can hold at this distance: near 500000 its steps are
    // 1/32, and near 4000000 they are 1/4. Adding 0.001 and 0.002 survives only if the whole chain
    // is composed in doubles.
    item->setTransform(mat4::translation(double3{0.001, 0.002, 0}) * mat4::rotation(M_PI / 2, double3{0, 0, 1}));
    const mat4 w = item->getWorldTransform();
    EXPECT_DOUBLE_EQ(w[3].x, 500000.124456);
    EXPECT_DOUBLE_EQ(w[3].y, -4000000.498);
    // A quarter turn about Z takes the item's X axis to Y, so the first column has 1 in its y
    // element.
    EXPECT_NEAR(w[0].y, 1.0, 1e-12);
    EXPECT_EQ(item->getTransform(),
              (mat4::translation(double3{0.001, 0.002, 0}) * mat4::rotation(M_PI / 2, double3{0, 0, 1})));

    // A root hands Filament its transform relative to its render origin; children stay as they are.
    root->setTransform(mat4::translation(double3{500000, 0, 0}));
    root->setRenderOrigin(double3{499712, 0, 0});
    // 500000 - 499712 = 288, which a float holds exactly. This matrix is indexed by row first, so
    // [0][3] is the x translation, while for mat4 the same element is [3].x.
    EXPECT_EQ(root->localTransformRef().matrix[0][3].x, 288.0f);
    EXPECT_EQ(root->getWorldTransform()[3].x, 500000.0) << "the double world transform does not move";
    // As a child, the site passed its local transform on unchanged. As a root it has an origin of
    // its own to subtract, which is still zero here.
    site->setParent(nullptr);
    EXPECT_FLOAT_EQ(site->localTransformRef().matrix[0][3].x, 500000.123456f) << "a new root with origin 0";
    // Subtracting in doubles leaves 0.123456 and -4000000.5 + 4000000 = -0.5, small numbers that
    // keep their digits as floats.
    site->setRenderOrigin(double3{500000, -4000000, 0});
    EXPECT_NEAR(site->localTransformRef().matrix[0][3].x, 0.123456f, 1e-6);
    EXPECT_NEAR(site->localTransformRef().matrix[0][3].y, -0.5f, 1e-6);
    // Back under a root, the origin just set on the site no longer applies, and its full local x
    // returns.
    site->setParent(root);
    EXPECT_FLOAT_EQ(site->localTransformRef().matrix[0][3].x, 500000.123456f) << "no origin below a root";
}

TEST_F(Node, BoundsMatrixAndScreenBounds) {
    struct Box : Tulm::Node {
        using Tulm::Node::Node;
        Bounds localBounds() const override { return bounds; }
        // Half extents of zero on all three axes count as having no bounds, which is the case
        // tested first.
        Bounds bounds{{0, 0, 0}, {0, 0, 0}};
    };
    auto* box = new Box(context);
    made.push_back(box);
    const mat4 moved = mat4::translation(double3{1, 2, 3}) * mat4::rotation(0.3, double3{0, 1, 0});

    // The expected matrix is all zeros except the last element: three axes of no length and a
    // centre at the origin, not the identity.
    mat4 none(0.0);
    none[3][3] = 1.0;
    EXPECT_EQ(box->boundsMatrix(moved), none) << "no bounds: not composed with the transform";
    const Tulm::Node::ScreenRect empty = box->screenBounds(mat4{}, nullptr);
    EXPECT_EQ(empty.x + empty.y + empty.width + empty.height + empty.depth, 0.0);

    struct Case {
        double half[3];
        double diagonal[3];
    };
    // The minimum half extent is a float constant widened to double, which is not the same number
    // as the double 0.01, so the exact comparison below needs this form.
    const double f = static_cast<double>(0.01f);
    // In a box with some extent, flat axes are raised to the minimum: (5, 0, 0) gives 5, 0.01,
    // 0.01. Negative half extents lose their sign: (-2, 3, 4) gives 2, 3, 4.
    for (const Case& c : {Case{{5, 0, 0}, {5, f, f}}, Case{{-2, 3, 4}, {2, 3, 4}}}) {
        box->bounds = {{1, 1, 1}, {c.half[0], c.half[1], c.half[2]}};
        const mat4 b = box->boundsMatrix(mat4{});
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(b[i][i], c.diagonal[i]);
            EXPECT_EQ(b[3][i], 1.0);
        }
    }
    // The unit box moved by (10, 0, 0), through a plain scale-by-2 "screen" matrix.
    box->bounds = {{0, 0, 0}, {1, 1, 1}};
    box->setTransform(mat4::translation(double3{10, 0, 0}));
    // The box spans x from 9 to 11, which scaled by 2 gives 18 to 22: left edge 18, width 4. On y
    // and z it spans -2 to 2, and the depth reported here is the smaller z, -2.
    const Tulm::Node::ScreenRect r = box->screenBounds(mat4::scaling(double3{2, 2, 2}), nullptr);
    EXPECT_DOUBLE_EQ(r.x, 18);
    EXPECT_DOUBLE_EQ(r.y, -2);
    EXPECT_DOUBLE_EQ(r.width, 4);
    EXPECT_DOUBLE_EQ(r.height, 4);
    EXPECT_DOUBLE_EQ(r.depth, -2);
    // With false as the last argument the depth is the largest z of the corners, here 1, instead
    // of the smallest.
    EXPECT_DOUBLE_EQ(Tulm::projectBox(box->boundsMatrix(mat4{}), mat4{}, false).depth, 1);
}

// The box projection against the plain form (every corner through the matrix, then divided) on random boxes and
// projections, boxes behind and across the camera plane included: the same rectangle to the bit.
TEST_F(Node, ProjectBoxMatchesThePlainFormOnRandomInputs) {
    // The first three columns of `box` are its half axes and the fourth is its centre, so each
    // corner is the centre plus or minus each axis.
    auto plain = [](const mat4& box, const mat4& m, bool nearest) {
        double4 corners[8];
        for (int corner = 0; corner < 8; ++corner) {
            double4 p = m * double4(box[3].xyz, 1.0);
            for (int axis = 0; axis < 3; ++axis) {
                const double4 a = m * double4(box[axis].xyz, 0.0);
                // Bit `axis` of the corner number picks the sign: corner 5, binary 101, is +x, -y,
                // +z. The axes are added in a fixed order because floating-point sums depend on it
                // and the result is compared bit for bit.
                p = corner & (1 << axis) ? p + a : p - a;
            }
            corners[corner] = p;
        }
        Tulm::Node::ScreenRect r{};
        double minX = DBL_MAX, minY = DBL_MAX, minZ = DBL_MAX, maxX = -DBL_MAX, maxY = -DBL_MAX, maxZ = -DBL_MAX;
        for (const double4& c : corners) {
            // There is no test of w before dividing. Corners behind the camera have a negative w
            // and come out mirrored, and the function under test must produce the same numbers.
            minX = std::min(minX, c.x / c.w);
            minY = std::min(minY, c.y / c.w);
            minZ = std::min(minZ, c.z / c.w);
            maxX = std::max(maxX, c.x / c.w);
            maxY = std::max(maxY, c.y / c.w);
            maxZ = std::max(maxZ, c.z / c.w);
        }
        r = {minX, minY, maxX - minX, maxY - minY, nearest ? minZ : maxZ};
        return r;
    };
    // The seed fixes the generator, but the order in which function arguments draw from it is up
    // to the compiler, so a case number names the same inputs only within one build.
    std::mt19937 random(11);
    auto u = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    for (int i = 0; i < 3000; ++i) {
        const mat4 view = mat4::perspective(u(20, 120), u(0.5, 2), u(0.01, 1), u(10, 1000)) *
                          mat4::rotation(u(-3, 3), normalize(double3{u(-1, 1), u(-1, 1), u(0.1, 1)})) *
                          mat4::translation(double3{u(-50, 50), u(-50, 50), u(-50, 50)});
        // Every seventh box is flat along its own Z axis, and others may straddle the camera
        // plane, since box and camera are placed independently.
        mat4 box = mat4::translation(double3{u(-60, 60), u(-60, 60), u(-80, 20)}) *
                   mat4::rotation(u(-3, 3), normalize(double3{u(0.1, 1), u(-1, 1), u(-1, 1)})) *
                   mat4::scaling(double3{u(0, 5), u(0, 5), i % 7 == 0 ? 0.0 : u(0, 5)});
        const bool nearest = i % 2 == 0;
        const Tulm::Node::ScreenRect a = Tulm::projectBox(box, view, nearest);
        const Tulm::Node::ScreenRect b = plain(box, view, nearest);
        // Comparing bytes is stricter than ==, as it tells 0.0 from -0.0, and it also accepts
        // identical NaNs, which == would reject.
        ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "case " << i;
    }
}

TEST_F(Node, ContentChecksumCoversTheRenderableIds) {
    struct Drawn : Tulm::Node {
        using Tulm::Node::Node;
        const utils::Entity* renderables() const override { return &entity; }
        size_t renderableCount() const override { return 1; }
        utils::Entity entity;
    };
    Tulm::Node* plain = make("N");
    // With no renderables there is nothing to add, so the running checksum passed in comes back
    // unchanged.
    EXPECT_EQ(plain->contentChecksum(1234u), 1234u);
    auto* drawn = new Drawn(context);
    made.push_back(drawn);
    drawn->entity = drawn->getEntity();
    const uint32_t id = drawn->entity.getId();
    // The value passed in is the start value of the CRC, so checksums can be chained from node to
    // node. The data are the four bytes of the entity id.
    EXPECT_EQ(drawn->contentChecksum(7u), Tulm::crc32(7u, &id, 4));
    utils::Entity other = context->getEntityManager()->create();
    // Only the entity changes, not the node, so a different result shows that the id itself is
    // covered.
    drawn->entity = other;
    EXPECT_NE(drawn->contentChecksum(7u), Tulm::crc32(7u, &id, 4));
    // The test created this entity, so the test gives it back; it is not one of the node's own.
    context->getEntityManager()->destroy(other);
}

TEST_F(Node, ModesTurnTowardTheCamera) {
    struct Case {
        int mode;
        double3 back; // the camera's back axis: from the scene toward the camera
        double3 up;
        double3 front; // the node axis that must face the camera
        double3 expect;
    };
    // The square root of one half makes the diagonal directions unit vectors, since its square
    // taken twice is 1.
    const double s = std::sqrt(0.5);
    // Each mode has its own front axis: +Z for mode 1, which turns about Y, -Y for mode 2, which
    // turns about Z, and -Z for mode 3, the full turn. For mode 2 and a camera toward +X, a
    // quarter turn about Z takes (0, -1, 0) to (1, 0, 0).
    const Case cases[] = {
        {1, {0, 0, 1}, {0, 1, 0}, {0, 0, 1}, {0, 0, 1}},
        {1, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {1, {-s, 0, -s}, {0, 1, 0}, {0, 0, 1}, {-s, 0, -s}},
        {1, {0, s, s}, {0, s, -s}, {0, 0, 1}, {0, 0, 1}}, // tilted: only the turn about Y counts
        {1, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 0, 1}}, // straight down: the up axis decides
        {2, {0, -1, 0}, {0, 0, 1}, {0, -1, 0}, {0, -1, 0}},
        {2, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
        {2, {-s, s, 0}, {0, 0, 1}, {0, -1, 0}, {-s, s, 0}},
        {3, {0, 0, -1}, {0, 1, 0}, {0, 0, -1}, {0, 0, -1}},
        {3, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {1, 0, 0}},
        {3, {0, s, s}, {0, s, -s}, {0, 0, -1}, {0, s, s}},
    };
    for (const Case& c : cases) {
        const mat4 b = Tulm::Node::billboardRotation(c.mode, c.back, c.up);
        // The w of 0 makes this a direction, so only the rotation part of the matrix acts on it.
        const double3 got = (b * double4(c.front, 0)).xyz;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(got[i], c.expect[i], 1e-9)
                << "mode " << c.mode << " back " << c.back.x << "," << c.back.y << "," << c.back.z << " axis " << i;
        }
    }
    // The two fixed answers of the full turn.
    mat4 half;
    // Negating the X and Z axes of the identity is a half turn about Y. Mode 3 needs it for a
    // camera toward +Z because its front is -Z; for a camera toward -Z the front already faces it
    // and the answer is the identity.
    half[0][0] = -1;
    half[2][2] = -1;
    EXPECT_EQ(Tulm::Node::billboardRotation(3, {0, 0, 1}, {0, 1, 0}), half);
    EXPECT_EQ(Tulm::Node::billboardRotation(3, {0, 0, -1}, {0, 1, 0}), mat4{});
    // Mode 0 is no billboard, so the answer is the identity wherever the camera is.
    EXPECT_EQ(Tulm::Node::billboardRotation(0, {1, 0, 0}, {0, 1, 0}), mat4{});
}

TEST_F(Node, BillboardTurnsContentAboutTheNodeOrigin) {
    Tulm::Node* parent = make("P");
    Tulm::Node* node = make("N");
    Tulm::Node* child = make("C");
    node->setParent(parent);
    child->setParent(node);
    node->setTransform(mat4::translation(double3{5, 0, 0}) * mat4::scaling(double3{2, 2, 2}));
    child->setTransform(mat4::translation(double3{0, 0, 1}));
    node->setBillboard(1);
    EXPECT_EQ(node->flags & (Tulm::Node::BILLBOARD_MASK | Tulm::Node::BILLBOARD_CHANGED),
              Tulm::Node::BILLBOARD_Y | Tulm::Node::BILLBOARD_CHANGED);
    Tulm::CameraMatrices camera{};
    // The quarter turn about Y takes the camera's back axis from +Z to +X, so the camera stands on
    // the +X side and looks back at the node.
    camera.model = mat4::translation(double3{100, 0, 0}) * mat4::rotation(M_PI / 2, double3{0, 1, 0});
    // The child's offset of 1 along Z is scaled to 2 and turned toward +X, so it lands at x = 5 +
    // 2 = 7. Without the turn it would be at (5, 0, 2).
    node->applyBillboard(camera);
    // The child one unit in front of the node (scaled by 2) now lies toward the camera at +X.
    const double3 p = child->getWorldTransform()[3].xyz;
    EXPECT_NEAR(p.x, 7, 1e-9);
    EXPECT_NEAR(p.y, 0, 1e-9);
    EXPECT_NEAR(p.z, 0, 1e-9);
    // A mode outside the known ones clears the mode bits, and the change is still flagged.
    node->setBillboard(7);
    EXPECT_EQ(node->flags & (Tulm::Node::BILLBOARD_MASK | Tulm::Node::BILLBOARD_CHANGED),
              Tulm::Node::BILLBOARD_CHANGED);
}

// Nodes take entities only when asked (a name, `getEntity`) or when a child with entities hangs under them: over
// random changes, a node with entities always has a parent with entities (or none), Filament's parent of its
// transform entity is that parent's node entity, and Filament's world matrix is the node's own world transform
// relative to its root's render origin; a node without entities has no descendant with them.
TEST_F(Node, EntitiesAreTakenOnNeedAndFilamentFollowsTheLinks) {
    std::mt19937 random(23);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    std::vector<Tulm::Node*> live;
    for (int i = 0; i < 60; ++i) {
        // Created without a name, so no node starts with entities; they come only from getEntity
        // below or from a child that needs its ancestors to have them.
        live.push_back(new Tulm::Node(context));
        made.push_back(live.back());
        live.back()->setTransform(mat4::translation(double3{double(i), double(pick(5)), 0.25 * double(i % 4)}));
    }
    auto& tm = *context->getTransformManager();
    size_t taken = 0;
    for (int step = 0; step < 600; ++step) {
        Tulm::Node* n = live[pick(live.size())];
        switch (pick(7)) {
        case 0:
            n->setParent(nullptr);
            break;
        case 1:
            n->setTransform(mat4::translation(double3{double(pick(9)), 1, 2}) *
                            mat4::rotation(0.1 * double(pick(5)), double3{0, 1, 0}));
            break;
        case 2:
            n->setRenderOrigin(double3{double(pick(4)), 0, 0});
            break;
        case 3:
            // One step in 28 on average asks for entities, about 21 times in 600 steps. This keeps
            // nodes with and without entities mixed, since each request also reaches up through
            // all ancestors.
            if (pick(4) == 0) {
                n->getEntity();
            }
            break;
        case 4:
            // At 20 nodes this branch adds one instead of deleting, so the list never runs empty.
            // The new nodes have no entities either.
            if (live.size() > 20) {
                made.erase(std::find(made.begin(), made.end(), n));
                live.erase(std::find(live.begin(), live.end(), n));
                context->destroy(n);
            } else {
                live.push_back(new Tulm::Node(context));
                made.push_back(live.back());
            }
            break;
        case 5: {
            Tulm::CameraMatrices camera{};
            camera.model = mat4::rotation(0.3 * double(pick(9)), double3{0, 1, 0});
            n->setBillboard(1 + int(pick(3)));
            n->applyBillboard(camera);
            break;
        }
        default: {
            Tulm::Node* to = live[pick(live.size())];
            if (!under(to, n)) {
                n->setParent(to);
            }
        }
        }
        // Reset at each step, so the checks after the loop see the state after the last step.
        taken = 0;
        for (Tulm::Node* m : live) {
            Tulm::Node* parent = m->getParent();
            // This must come before any call of getEntity, which would make the node take entities
            // and so change the very state being checked.
            if (!m->hasEntities()) {
                continue;
            }
            ++taken;
            ASSERT_TRUE(!parent || parent->hasEntities()) << "step " << step << ": the parent took its own first";
            // Asking the parent is harmless here because the assertion above has established that
            // it already has its entities.
            const utils::Entity pe = parent ? parent->getEntity() : utils::Entity{};
            ASSERT_EQ(filamentParent(context, m), pe.getId()) << "step " << step;
            ASSERT_LE(filamentWorldError(context, m), 1e-4) << "step " << step;
            // The node entity takes the content transform under the transform entity.
            const mat4f content = tm.getTransform(tm.getInstance(m->getEntity()));
            // The content transform carries the billboard turn. It sits on the node entity, below
            // the transform entity, so children attached to the node entity turn with it.
            for (int c = 0; c < 4; ++c) {
                for (int r = 0; r < 4; ++r) {
                    ASSERT_NEAR(content[c][r], m->getContentTransform()[c][r], 1e-6) << "step " << step;
                }
            }
        }
    }
    // Both ends are checked, because the loop would pass without testing anything if no node had
    // entities, and would not show the saving if all had.
    EXPECT_GT(taken, 0u);
    EXPECT_LT(taken, live.size()) << "nodes nobody asked stay without entities";
}

// More nodes than the engine has entities (131,071 live in all), in groups under a screen's root: every node is
// under its group with the world transform of its group and its own, the scene's walk reaches each, the few that
// draw are in the Filament scene with Filament's world matrix matching, every box is a pick candidate, and a hover
// finds nodes made far past the old limit of about 65,535 nodes.
TEST_F(Node, MoreNodesThanTheEngineHasEntitiesArePlacedDrawnAndPicked) {
    struct Placed : Tulm::Node {
        Placed(Tulm::Context* context, bool draws) : Node(context), draws(draws) {
            flags |= PICKABLE;
            // Only a drawing node asks for its entity. The null test below covers an engine with
            // none left, where the node stays without a renderable.
            const utils::Entity entity = draws ? getEntity() : utils::Entity{};
            if (!entity.isNull()) {
                filament::RenderableManager::Builder(1)
                    .boundingBox({{0, 0, 0}, {0.5f, 0.5f, 0.5f}})
                    .culling(false)
                    .build(*context->getEngine(), entity);
            }
        }
        Bounds localBounds() const override { return {{0, 0, 0}, {0.5, 0.5, 0.5}}; }
        const utils::Entity* renderables() const override { return draws ? entityAddress() : nullptr; }
        size_t renderableCount() const override { return draws ? 1 : 0; }
        const bool draws;
    };
    constexpr int Groups = 300;
    constexpr int PerGroup = 500; // 150,000 nodes
    constexpr int DrawEvery = 1000;
    auto* screen = new Tulm::Screen(context);
    screen->setViewport(0, 0, 200, 200);
    // At 2000 units the 60 degree field reaches about 1155 to each side (2000 times the tangent of
    // 30 degrees). Group centres lie within 950 across and 700 up, so the whole grid fits into the
    // square view, as the candidate count below requires.
    screen->getCamera()->getCamera()->setProjection(60.0, 1.0, 0.5, 5000.0, filament::Camera::Fov::VERTICAL);
    Tulm::PickHandler* picks = screen->getPickHandler();
    picks->flags |= Tulm::PickHandler::ENABLED | Tulm::PickHandler::HOVER_PICKING;
    Tulm::Node* root = screen->getScene()->getRoot();
    std::vector<Tulm::Node*> groups;
    std::vector<Placed*> nodes;
    nodes.reserve(size_t(Groups) * PerGroup);
    for (int g = 0; g < Groups; ++g) {
        auto* group = new Tulm::Node(context);
        made.push_back(group);
        group->setParent(root);
        group->setTransform(mat4::translation(double3{100.0 * (g % 20) - 950.0, 100.0 * (g / 20) - 700.0, -2000.0}) *
                            mat4::rotation(0.05 * (g % 7), double3{0, 0, 1}));
        groups.push_back(group);
        for (int i = 0; i < PerGroup; ++i) {
            // Nodes 999, 1999 and so on draw, 150 in all, so entities go to these and their
            // ancestors only.
            auto* node = new Placed(context, nodes.size() % DrawEvery == DrawEvery - 1);
            made.push_back(node);
            // A grid of 25 by 20 with a spacing of 2 and boxes 1 wide, so neighbours do not
            // overlap. Groups stand 100 apart and reach about 32 from their centre even when
            // turned, so the hover below can hit only one box.
            node->setTransform(mat4::translation(double3{2.0 * (i % 25) - 24.0, 2.0 * (i / 25) - 19.0, 0.0}));
            node->setParent(group);
            nodes.push_back(node);
        }
    }
    // The loop counts failures and keeps the worst error, so a general fault gives a few messages
    // instead of one for each of 150,000 nodes.
    size_t misplaced = 0, drawnWithout = 0, plainWith = 0;
    double worst = 0.0;
    for (size_t n = 0; n < nodes.size(); ++n) {
        Placed* node = nodes[n];
        const Tulm::Node* group = groups[n / PerGroup];
        misplaced += node->getParent() != group ? 1 : 0;
        const mat4 expected = group->getTransform() * node->getTransform();
        const mat4 world = node->getWorldTransform();
        for (int c = 0; c < 4; ++c) {
            for (int r = 0; r < 4; ++r) {
                worst = std::max(worst, std::abs(world[c][r] - expected[c][r]));
            }
        }
        drawnWithout += node->draws && !node->hasEntities() ? 1 : 0;
        plainWith += !node->draws && node->hasEntities() ? 1 : 0;
    }
    EXPECT_EQ(misplaced, 0u);
    EXPECT_LE(worst, 1e-9) << "the group's transform and the node's, in doubles";
    EXPECT_EQ(drawnWithout, 0u);
    EXPECT_EQ(plainWith, 0u) << "a node that draws nothing takes no entity";
    EXPECT_TRUE(root->hasEntities() && groups.back()->hasEntities()) << "the ancestors of a drawing node took theirs";

    // The visitor's lists and the Filament scene are read only after this call, which walks the
    // scene for the frame.
    screen->prepare();
    const Tulm::SceneVisitor& visitor = *screen->getScene()->getVisitor();
    // The root, 300 groups and 150,000 nodes: 150,301 visits.
    EXPECT_EQ(visitor.visited.size(), size_t(1 + Groups + Groups * PerGroup));
    const size_t drawn = nodes.size() / DrawEvery;
    EXPECT_EQ(screen->getScene()->getScene()->getRenderableCount(), drawn);
    for (size_t n = DrawEvery - 1; n < nodes.size(); n += DrawEvery) {
        const Placed* node = nodes[n];
        EXPECT_NE(std::find(visitor.entities.begin(), visitor.entities.end(), node->getEntity()),
                  visitor.entities.end())
            << "node " << n;
        // The tolerance is wider than in the random tests because the nodes are about 2000 units
        // away, where neighbouring floats are already more than 0.0001 apart.
        EXPECT_LE(filamentWorldError(context, node), 1e-3) << "node " << n;
    }

    // The last node made, and the last one that draws: each under the pointer at its own centre.
    const mat4 toScreen = mat4(screen->viewportMatrix()) * screen->getCamera()->getProjection() *
                          Tulm::viewFromModel(screen->getCamera()->getModelMatrix());
    for (Placed* target : {nodes.back(), nodes[nodes.size() - 1 - (nodes.size() % DrawEvery)]}) {
        // The product is homogeneous; dividing x and y by w below gives the pointer position in
        // the viewport.
        const double4 p = toScreen * double4(target->getWorldTransform()[3].xyz, 1.0);
        // The flags are those of the InputHandler base, named explicitly, and the assignment
        // replaces them all: the screen counts as having the pointer over it and nothing else.
        screen->InputHandler::flags = Tulm::Screen::POINTER_OVER;
        Tulm::InputState state;
        state.position = {float(p.x / p.w), float(p.y / p.w)};
        picks->receive(*screen, state, 0.0f);
        EXPECT_EQ(picks->getVisitor().candidates.size(), nodes.size()) << "every box is on the screen";
        EXPECT_EQ(picks->getHovered(), target)
            << "node " << (std::find(nodes.begin(), nodes.end(), target) - nodes.begin());
    }
    // The screen is not in `made`, so it is destroyed here. The groups under its root and the
    // nodes under those are left to TearDown.
    context->destroy(screen);
}

TEST(TRS, MatrixRefreshAndEulerSource) {
    Tulm::Impl::TRS trs;
    trs.translation = {1, 2, 3};
    // Two quarter turns show the order of the axes. With X first, the Y axis goes to Z and the Z
    // turn leaves it there; with Z first it would end at -X.
    trs.euler = {M_PI / 2, 0, M_PI / 2};
    trs.scale = {2, 2, 2};
    trs.flags = Tulm::Impl::TRS::EULER_SOURCE | Tulm::Impl::TRS::MATRIX_DIRTY;
    // The translation is already set and the matrix marked as out of date, yet a call with false
    // must return the cached identity and leave the dirty flag alone.
    EXPECT_EQ(trs.matrix(false), mat4{}) << "without refresh the cached matrix stays";
    const mat4 m = trs.matrix(true);
    EXPECT_EQ(trs.flags & Tulm::Impl::TRS::MATRIX_DIRTY, 0u);
    // The refresh works from the Euler angles and also brings the quaternion up to date, which
    // this flag records.
    EXPECT_NE(trs.flags & Tulm::Impl::TRS::QUATERNION_CURRENT, 0u);
    // X first, then Z: X-axis -> Y axis by the Z turn (X turn leaves it), scaled by 2.
    const mat4 expect = mat4::translation(double3{1, 2, 3}) * mat4::rotation(M_PI / 2, double3{0, 0, 1}) *
                        mat4::rotation(M_PI / 2, double3{1, 0, 0}) * mat4::scaling(double3{2, 2, 2});
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            EXPECT_NEAR(m[c][r], expect[c][r], 1e-12);
        }
    }
}
