#pragma once

#include "Tulm/Scene/Node.h"
#include "Tulm/Scene/SceneGraphVisitor.h"

#include <math/mat4.h>

#include <cstdint>
#include <vector>

namespace Tulm {

class Context;
class Screen;
struct PickContext;

// A pickable node whose projected box overlaps the screen, as one collection found it.
struct PickCandidate {
    Node* node;
    // The projected bounding rectangle and nearest depth, in normalised device coordinates.
    double x, y, width, height;
    double depth;
    // The node's box transform in world space (its bounds placed by its world transform).
    filament::math::mat4 box;
};

struct PickHit {
    Node* node;
    // As the pick function reported it; the float maximum when it reported none.
    float distance;
};

// One search through the candidates. A pick function may set `redirect` to hand its hit on to another node, or
// `stop` to end the search after its own hit.
struct PickQuery {
    Node* redirect = nullptr;
    PickContext* context = nullptr;
    std::vector<PickHit> hits;
    // The pick notifications the search is for (PickEvent bits).
    uint32_t eventBits = 0;
    bool stop = false;
};

// Collects the pickable nodes of one screen whose projected bounds overlap the screen, then answers pick queries
// over them: only the candidates whose rectangle holds the query position run their pick function, in order of
// pick priority (highest first) and then depth (nearest first). Candidates may be kept over frames in which
// nothing collects, so with a context a query first checks that each node it would test is still alive.
//
// Flags, visibility masks and bounds carry no change notice, so every collection walks the whole tree and reads
// them afresh. What costs is kept: per node manager row, the box worked out last time is reused while the node,
// its bounds, the newest placement stamp on its path and the node its walk started from are the same, and its
// rectangle while the view projection is too. World transforms are only worked out where a box must be, in the same order of products as ever, so the
// candidates are the same to the bit. Main thread only.
class PickVisitor : public SceneGraphVisitor {
public:
    explicit PickVisitor(Context* context = nullptr) : context(context) {}

    // Redirects followed from one candidate at most; a longer chain (or a cycle) records nothing.
    static constexpr int MAX_REDIRECTS = 8;

    // Points the context at a window position of the screen: its screen, camera matrices and ray.
    static void aim(PickContext& context, const Screen* screen, float x, float y);
    // The pick priority of a node: its flag bits 14 to 17 read as one number.
    static uint32_t priority(const Node* node);

    // Forgets the candidates of the last collection.
    void clear();
    bool visit(Node* node) override;
    // Clears and fills `query.hits` (at most maxHits), sorted by priority and then distance.
    void query(PickQuery& query, uint32_t maxHits);

    filament::math::mat4 viewProjection;
    std::vector<PickCandidate> candidates;
    // The candidates under the last query's position, in test order.
    std::vector<const PickCandidate*> order;

private:
    // The node entered last at one walk depth.
    struct Step {
        Node* node;
        // The newest placement stamp from the walk's root (and its ancestors) down to this node.
        uint64_t stamp;
        // The node whose own parent chain placed the walk down to here: walks that start at different nodes place
        // the same node by different products.
        const Node* origin;
        // Placed in the space its parent step keeps, or from its own parent chain.
        bool fromParent;
        bool worldReady;
        bool spaceReady;
        filament::math::mat4 world;
        // The world transform times the content transform: what the children are placed in.
        filament::math::mat4 space;
    };
    // What the last collection that met a pickable node in a row worked out for it.
    struct Kept {
        const Node* node = nullptr;
        const Node* origin = nullptr;
        uint64_t stamp = 0;
        // The view generation its rectangle belongs to; 0: none.
        uint32_t view = 0;
        Node::Bounds bounds;
        filament::math::mat4 box;
        Node::ScreenRect rect;
    };

    // The world transform of the node at depth k, working out what its ancestors' steps still lack.
    const filament::math::mat4& world(uint32_t k);

    Context* context;
    std::vector<Step> path;
    std::vector<Kept> kept;
    filament::math::mat4 keptViewProjection;
    uint32_t viewGeneration = 0;
};

} // namespace Tulm
