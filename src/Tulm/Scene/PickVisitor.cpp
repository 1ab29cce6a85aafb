#include "Tulm/Scene/PickVisitor.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Scene/InteractableNode.h"
#include "Tulm/Scene/Node.h"
#include "Tulm/Scene/PickContext.h"
#include "Tulm/Scene/PickEvent.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

namespace Tulm {

namespace {

constexpr double MIN_EXTENT = 0.0001;

// Two intervals overlap when the larger lower end is at most the smaller upper end, with a little slack.
bool overlaps(double low, double size, double otherLow, double otherHigh) {
    return std::max(low, otherLow) <= std::min(low + size, otherHigh) + MIN_EXTENT;
}

} // namespace

void PickVisitor::aim(PickContext& context, const Screen* screen, float x, float y) {
    context.screen = screen;
    context.record.aim(screen, x, y);
    context.ndc = filament::math::float2(context.record.ray().ndc);
}

uint32_t PickVisitor::priority(const Node* node) {
    return uint32_t((node->flags >> 14) & 0xFu);
}

void PickVisitor::clear() {
    candidates.clear();
    order.clear();
    path.clear();
}

const filament::math::mat4& PickVisitor::world(uint32_t k) {
    // Up to the nearest step that can be placed; then down again, each step as the plain walk would place it.
    uint32_t j = k;
    while (!path[j].worldReady && path[j].fromParent && !path[j - 1].spaceReady) {
        --j;
    }
    for (uint32_t i = j; i <= k; ++i) {
        Step& s = path[i];
        if (!s.worldReady) {
            s.world = s.fromParent ? path[i - 1].space * s.node->getTransform() : s.node->getWorldTransform();
            s.worldReady = true;
        }
        if (i < k && !s.spaceReady) {
            s.space = s.world * s.node->getContentTransform();
            s.spaceReady = true;
        }
    }
    return path[k].world;
}

bool PickVisitor::visit(Node* node) {
    const uint64_t flags = node->flags;
    if (!(flags & Base::ACTIVE)) {
        return false;
    }
    const bool enter = !(flags & InteractableNode::PICK_SKIP_CHILDREN);
    const bool pickable = (flags & InteractableNode::PICKABLE) != 0;
    if (!pickable && !enter) {
        return false;
    }
    // The walk is depth first and pre-order, so the last node entered one level up is this node's parent: its
    // step holds the children's space, which spares a walk up the parent chain per node.
    const uint32_t k = depth;
    const bool fromParent = k > 0 && k <= path.size();
    uint64_t stamp = node->placementStamp();
    if (fromParent) {
        stamp = std::max(stamp, path[k - 1].stamp);
    } else {
        // A walk starts here: the world transform comes from the whole parent chain, and the view may be new.
        for (const Node* p = node->getParent(); p; p = p->getParent()) {
            stamp = std::max(stamp, p->placementStamp());
        }
        if (viewGeneration == 0 || !(viewProjection == keptViewProjection)) {
            keptViewProjection = viewProjection;
            if (++viewGeneration == 0) {
                for (Kept& e : kept) {
                    e.view = 0;
                }
                viewGeneration = 1;
            }
        }
    }
    if (path.size() <= k) {
        path.resize(k + 1);
    }
    Step& step = path[k];
    step.node = node;
    step.stamp = stamp;
    step.origin = fromParent ? path[k - 1].origin : node;
    step.fromParent = fromParent;
    step.worldReady = false;
    step.spaceReady = false;
    if (!pickable) {
        return enter;
    }
    const Node::Bounds bounds = node->localBounds();
    if (kept.size() <= row) {
        kept.resize(size_t(row) + 1);
    }
    Kept& e = kept[row];
    if (e.node != node || e.origin != step.origin || e.stamp != stamp ||
        std::memcmp(&e.bounds, &bounds, sizeof bounds) != 0) {
        e.node = node;
        e.origin = step.origin;
        e.stamp = stamp;
        e.bounds = bounds;
        e.box = node->boundsMatrix(world(k));
        e.view = 0;
    }
    if (e.view != viewGeneration) {
        e.rect = node->screenBounds(viewProjection, &e.box);
        e.view = viewGeneration;
    }
    const Node::ScreenRect& r = e.rect;
    // Written so that a NaN rectangle (a box through the camera plane) is never a candidate.
    if (r.width >= MIN_EXTENT && r.height >= MIN_EXTENT && overlaps(r.x, r.width, -1.0, 1.0) &&
        overlaps(r.y, r.height, -1.0, 1.0)) {
        candidates.push_back({node, r.x, r.y, r.width, r.height, r.depth, e.box});
    }
    return enter;
}

void PickVisitor::query(PickQuery& q, uint32_t maxHits) {
    q.hits.clear();
    if (!q.context) {
        return;
    }
    // Only the candidates under the position are ever tested, so only they are put in order.
    const double px = q.context->ndc.x, py = q.context->ndc.y;
    order.clear();
    for (const PickCandidate& c : candidates) {
        if (px >= c.x && px <= c.x + c.width && py >= c.y && py <= c.y + c.height &&
            (!context || context->isLive(c.node))) {
            order.push_back(&c);
        }
    }
    std::stable_sort(order.begin(), order.end(), [](const PickCandidate* a, const PickCandidate* b) {
        const uint32_t pa = priority(a->node), pb = priority(b->node);
        return pa != pb ? pa > pb : a->depth < b->depth;
    });

    const bool press = (q.eventBits & PickEvent::PRESS_GROUP) != 0;
    for (const PickCandidate* c : order) {
        if (q.hits.size() >= maxHits) {
            break;
        }
        float distance = FLT_MAX;
        Node* node = c->node;
        if (!node->pick(q, &c->box, &distance)) {
            continue;
        }
        // A pickable node that takes no presses hides everything behind it from a press.
        if (press && !(node->flags & InteractableNode::TAKES_PRESS)) {
            break;
        }
        if (q.stop) {
            q.hits.push_back({node, distance});
            break;
        }
        if (q.redirect) {
            Node* target = nullptr;
            for (int n = 0; n < MAX_REDIRECTS && q.redirect && !q.stop; ++n) {
                Node* next = q.redirect;
                q.redirect = nullptr;
                if (next->pick(q, nullptr, &distance) && !q.redirect) {
                    target = next;
                }
            }
            // A chain still pending after the limit is dropped with nothing recorded.
            q.redirect = nullptr;
            if (!target) {
                if (q.stop) {
                    break;
                }
                continue;
            }
            node = target;
        }
        q.hits.push_back({node, distance});
        if (q.stop) {
            break;
        }
    }
    std::stable_sort(q.hits.begin(), q.hits.end(), [](const PickHit& a, const PickHit& b) {
        const uint32_t pa = priority(a.node), pb = priority(b.node);
        return pa != pb ? pa > pb : a.distance < b.distance;
    });
}

} // namespace Tulm
