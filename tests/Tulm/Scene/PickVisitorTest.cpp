// Candidate collections kept over frames against a first collection of the same scene by a new visitor, over
// random scenes changed at random between frames (moves, new parents, bounds and flags changed without notice,
// masks, billboards, nodes deleted and made, the view moved): the candidates must be the same to the bit.
#include "SharedContext.h"

#include "Tulm/Scene/CameraMatrices.h"
#include "Tulm/Scene/InteractableNode.h"
#include "Tulm/Scene/PickVisitor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using filament::math::double3;
using filament::math::mat4;

class Shape : public Tulm::InteractableNode {
public:
    explicit Shape(Tulm::Context* context) : InteractableNode(context) {}
    Bounds localBounds() const override { return bounds; }
    Bounds bounds{{0, 0, 0}, {1, 1, 1}};
};

struct RandomScene {
    explicit RandomScene(uint32_t seed) : random(seed), context(sharedContext()) {
        root = new Tulm::Node(context);
        for (int i = 0; i < 160; ++i) {
            make();
        }
        // A node some levels down that a walk of its own starts from: its ancestors' moves must reach it.
        for (Shape* s : shapes) {
            if (s->getParent() && s->getParent()->getParent() && s->getParent()->getParent() != root) {
                inner = s;
                break;
            }
        }
        view = viewFrom({0, 0, 0});
    }
    ~RandomScene() {
        for (Shape* s : shapes) {
            delete s;
        }
        delete root;
    }

    double uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); }
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); }
    bool chance(double p) { return uniform(0, 1) < p; }

    static mat4 viewFrom(double3 eye) {
        return mat4::perspective(60.0, 4.0 / 3.0, 0.5, 500.0) *
               Tulm::viewFromModel(mat4::lookAt(eye, eye + double3{0.1, -0.05, -1.0}, double3{0, 1, 0}));
    }

    mat4 randomPlacement() {
        const double3 axis = normalize(double3{uniform(-1, 1), uniform(-1, 1), uniform(0.1, 1)});
        return mat4::translation(double3{uniform(-15, 15), uniform(-10, 10), uniform(-40, 5)}) *
               mat4::rotation(uniform(-3, 3), axis) * mat4::scaling(double3{uniform(0.3, 2), 1, uniform(0.3, 2)});
    }

    Tulm::Node::Bounds randomBounds() {
        if (chance(0.05)) {
            return {{0, 0, 0}, {0, 0, 0}};
        }
        return {{uniform(-1, 1), uniform(-1, 1), 0}, {uniform(0, 3), uniform(0.001, 2), uniform(0, 1)}};
    }

    bool inSubtreeOf(const Tulm::Node* node, const Tulm::Node* top) const {
        for (const Tulm::Node* n = node; n; n = n->getParent()) {
            if (n == top) {
                return true;
            }
        }
        return false;
    }

    void make() {
        auto* s = new Shape(context);
        s->bounds = randomBounds();
        s->setTransform(randomPlacement());
        s->setParent(shapes.empty() || chance(0.2) ? root : shapes[pick(shapes.size())]);
        shapes.push_back(s);
    }

    void randomFlags(Shape* s) {
        using IN = Tulm::InteractableNode;
        const uint64_t bits[] = {IN::PICKABLE, IN::PICK_SKIP_CHILDREN, Tulm::Base::ACTIVE, IN::PICK_PRIORITY_HIGH,
                                 1ull << 14,   IN::TAKES_PRESS};
        s->flags ^= bits[pick(6)];
    }

    // A few changes of each kind, none at all in some frames.
    void change() {
        if (chance(0.25)) {
            return;
        }
        const int n = int(pick(4));
        for (int i = 0; i < n; ++i) {
            shapes[pick(shapes.size())]->setTransform(randomPlacement());
        }
        if (chance(0.3)) {
            Shape* s = shapes[pick(shapes.size())];
            Tulm::Node* to = chance(0.3) ? root : shapes[pick(shapes.size())];
            if (!inSubtreeOf(to, s)) {
                s->setParent(to);
            }
        }
        for (int i = int(pick(3)); i > 0; --i) {
            shapes[pick(shapes.size())]->bounds = randomBounds();
        }
        for (int i = int(pick(3)); i > 0; --i) {
            randomFlags(shapes[pick(shapes.size())]);
        }
        if (chance(0.2)) {
            shapes[pick(shapes.size())]->visibilityMask = chance(0.5) ? 0xFFFFFFFFu : 0xFF00FFFFu;
        }
        if (chance(0.2)) {
            Tulm::CameraMatrices camera{};
            camera.model = mat4::rotation(uniform(-3, 3), double3{0, 1, 0});
            Shape* s = shapes[pick(shapes.size())];
            s->setBillboard(int(pick(3)) + 1);
            s->applyBillboard(camera);
        }
        if (chance(0.15)) {
            // Deleted nodes' children become roots; new nodes often take a deleted one's memory and row.
            const size_t i = pick(shapes.size());
            if (shapes[i] != inner && !inSubtreeOf(inner, shapes[i])) {
                delete shapes[i];
                shapes.erase(shapes.begin() + long(i));
                make();
            }
        }
        if (chance(0.2)) {
            view = viewFrom({uniform(-2, 2), uniform(-2, 2), uniform(0, 10)});
        }
    }

    std::mt19937 random;
    Tulm::Context* context;
    Tulm::Node* root;
    Tulm::Node* inner = nullptr;
    std::vector<Shape*> shapes;
    mat4 view;
};

void collect(Tulm::PickVisitor& visitor, Tulm::Node* from, const mat4& view) {
    visitor.viewProjection = view;
    visitor.clear();
    from->visit(visitor);
}

void expectSameCandidates(const Tulm::PickVisitor& kept, const Tulm::PickVisitor& fresh, int frame) {
    ASSERT_EQ(kept.candidates.size(), fresh.candidates.size()) << "frame " << frame;
    for (size_t i = 0; i < kept.candidates.size(); ++i) {
        const Tulm::PickCandidate& a = kept.candidates[i];
        const Tulm::PickCandidate& b = fresh.candidates[i];
        ASSERT_EQ(a.node, b.node) << "frame " << frame << ", candidate " << i;
        ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "frame " << frame << ", candidate " << i;
    }
}

TEST(PickVisitor, KeptCollectionsMatchFreshOnesOnRandomScenes) {
    static_assert(sizeof(Tulm::PickCandidate) == sizeof(void*) + 5 * sizeof(double) + sizeof(mat4),
                  "candidates compare as bytes");
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        RandomScene scene(seed);
        ASSERT_NE(scene.inner, nullptr);
        // One visitor walks from the root and from the inner node in turn: a walk that starts lower places the
        // same nodes by other products, so what one walk kept must not serve the other.
        Tulm::PickVisitor kept(scene.context);
        size_t seen = 0;
        for (int frame = 0; frame < 150; ++frame) {
            scene.change();
            Tulm::PickVisitor fresh(scene.context);
            collect(kept, scene.inner, scene.view);
            collect(fresh, scene.inner, scene.view);
            expectSameCandidates(kept, fresh, frame);
            Tulm::PickVisitor freshFromRoot(scene.context);
            collect(kept, scene.root, scene.view);
            collect(freshFromRoot, scene.root, scene.view);
            expectSameCandidates(kept, freshFromRoot, frame);
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
            seen += kept.candidates.size();
        }
        EXPECT_GT(seen, 1000u) << "the scenes must show candidates";
    }
}

// A moved parent moves its children's boxes although the children themselves did not change.
TEST(PickVisitor, ParentMoveReachesKeptChildren) {
    Tulm::Context* context = sharedContext();
    Tulm::Node root(context);
    Shape parent(context);
    Shape child(context);
    parent.setParent(&root);
    child.setParent(&parent);
    parent.setTransform(mat4::translation(double3{0, 0, -10}));
    Tulm::PickVisitor visitor(context);
    const mat4 view = mat4::perspective(60.0, 1.0, 0.5, 100.0);
    collect(visitor, &root, view);
    ASSERT_EQ(visitor.candidates.size(), 2u);
    parent.setTransform(mat4::translation(double3{0, 0, -20}));
    collect(visitor, &root, view);
    ASSERT_EQ(visitor.candidates.size(), 2u);
    EXPECT_DOUBLE_EQ(visitor.candidates[1].box[3].z, -20.0);
    child.setParent(nullptr);
    collect(visitor, &root, view);
    EXPECT_EQ(visitor.candidates.size(), 1u);
}

} // namespace
