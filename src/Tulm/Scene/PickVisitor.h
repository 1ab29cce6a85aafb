#pragma once

#include "Tulm/Scene/SceneGraphVisitor.h"

#include <math/mat4.h>

#include <cstdint>
#include <vector>

namespace Tulm {

class Context;
class Node;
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
// Main thread only.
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
    Context* context;
    // Per walk depth, the world transform of the last node entered at that depth times its content transform.
    std::vector<filament::math::mat4> childSpaces;
};

} // namespace Tulm
