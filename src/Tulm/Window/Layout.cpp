/*
 * Computes the rectangles of a tree of nodes and keeps the tree's node list and name index in step
 * as nodes come and go. A layout pass clears the laid-out marks, then works from the root down: a
 * node places itself in the area it is given and passes its content rectangle on to its children.
 * Nodes enter a tree on construction or when given a parent, and leave it on detachment or
 * destruction. The destructors cut the links to whatever survives them.
 */
#include "Tulm/Window/Layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Tulm {

namespace {

// A relative 0.25 of an extent of 800 gives 200; an absolute value ignores the extent.
float scaled(float value, bool relative, float extent) {
    return relative ? value * extent : value;
}

void clearLaidOut(Layout* node) {
    node->flags &= ~Layout::LAID_OUT;
    for (Layout* child : node->children) {
        clearLaidOut(child);
    }
}

} // namespace

Layout::Layout(LayoutTree* tree, const char* name) : tree(tree) {
    if (name) {
        std::strncpy(this->name, name, NAME_CAPACITY - 1);
        // strncpy writes no terminator when the name fills the space it is given.
        this->name[NAME_CAPACITY - 1] = '\0';
    }
    if (tree) {
        // Comes after the name is set, because entering files the node under it.
        tree->enter(this);
    }
}

Layout::~Layout() {
    // Parents are cleared first so that the owned children destroyed below do not edit this node's
    // `children` from their own destructors. Attached children that are owned elsewhere live on
    // without a parent.
    for (Layout* child : children) {
        child->parent = nullptr;
    }
    children.clear();
    ownedChildren_.clear();
    if (parent) {
        auto& siblings = parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    if (tree) {
        tree->forget(this);
    }
}

Layout* Layout::addChild(const char* childName) {
    auto child = std::make_unique<Layout>(tree, childName);
    child->parent = this;
    children.push_back(child.get());
    ownedChildren_.push_back(std::move(child));
    return children.back();
}

void Layout::normalize() {
    // Either bit normalises both axes. Once the bits are cleared, a later change to the size or
    // limits is clamped only after one is set again.
    if (!(flags & (NORMALIZE_X | NORMALIZE_Y))) {
        return;
    }
    // Limits are compared as stored, whether or not they are relative.
    auto clampAxis = [](float& minimum, float& maximum, float& value) {
        // The minimum wins over a smaller maximum: minimum 10, maximum 5 and size 3 end as 10, 10
        // and 10.
        minimum = std::max(minimum, 0.0f);
        maximum = std::max(maximum, 0.0f);
        maximum = std::max(maximum, minimum);
        if (value < minimum) {
            value = minimum;
        } else if (value > maximum) {
            value = maximum;
        }
    };
    clampAxis(minSize.x, maxSize.x, size.x);
    clampAxis(minSize.y, maxSize.y, size.y);
    flags &= ~(NORMALIZE_X | NORMALIZE_Y);
}

void Layout::update(float px, float py, float sx, float sy) {
    normalize();
    const uint32_t f = flags;

    // Area inside the insets; insets are relative to the parent's size.
    const float a0x = px + scaled(insets.xStart, f & INSET_X_START_RELATIVE, sx);
    const float a0y = py + scaled(insets.yStart, f & INSET_Y_START_RELATIVE, sy);
    const float a1x = std::max(px, px + sx) - scaled(insets.xEnd, f & INSET_X_END_RELATIVE, sx);
    const float a1y = std::max(py, py + sy) - scaled(insets.yEnd, f & INSET_Y_END_RELATIVE, sy);
    // Insets that overlap leave an empty area at the start inset: 60 from each side of a width of
    // 100 gives 60 to 40, so the extent is 0.
    const float ex = std::max(a0x, a1x) - a0x;
    const float ey = std::max(a0y, a1y) - a0y;

    // The offset is relative to the parent's size; sizes and limits to the available area.
    float dx = a0x + scaled(offset.x, f & OFFSET_X_RELATIVE, sx);
    float dy = a0y + scaled(offset.y, f & OFFSET_Y_RELATIVE, sy);
    float gx = dx + scaled(size.x, f & SIZE_W_RELATIVE, ex);
    float gy = dy + scaled(size.y, f & SIZE_H_RELATIVE, ey);

    // The clamped length only drives the alignment shift; the limits reach the size through normalisation.
    float lx = std::max(scaled(minSize.x, f & MIN_W_RELATIVE, ex), gx - dx);
    float ly = std::max(scaled(minSize.y, f & MIN_H_RELATIVE, ey), gy - dy);
    // Applied after the minimum, so here the maximum wins if the two conflict.
    lx = std::min(lx, scaled(maxSize.x, f & MAX_W_RELATIVE, ex));
    ly = std::min(ly, scaled(maxSize.y, f & MAX_H_RELATIVE, ey));

    // The centre bit takes precedence over the end bit. With the start at 400 and a length of 200,
    // centring moves it to 300 and end alignment to 200.
    if (alignment & ALIGN_X_CENTER) {
        dx -= lx * 0.5f;
        gx -= lx * 0.5f;
    } else if (alignment & ALIGN_X_END) {
        dx -= lx;
        gx -= lx;
    }
    if (alignment & ALIGN_Y_CENTER) {
        dy += ly * 0.5f;
        gy += ly * 0.5f;
    } else if (alignment & ALIGN_Y_END) {
        dy += ly;
        gy += ly;
    }

    const float vx = dx, vy = dy;
    // A negative size collapses to zero length at the start edge.
    const float tx = std::max(vx, gx), ty = std::max(vy, gy);
    const Rect next = {vx, vy, std::max(0.0f, tx - vx), std::max(0.0f, ty - vy)};
    auto differs = [](float a, float b) { return std::fabs(a - b) > 1e-8f; };
    // The mark therefore means that the rectangle changed in this pass, not merely that the node
    // was visited.
    if (differs(next.x, rect.x) || differs(next.y, rect.y) || differs(next.w, rect.w) || differs(next.h, rect.h)) {
        rect = next;
        flags |= LAID_OUT;
    }

    // Padding is relative to the available area.
    const float cx = vx + scaled(padding.xStart, f & PADDING_X_START_RELATIVE, ex);
    const float cy = vy + scaled(padding.yStart, f & PADDING_Y_START_RELATIVE, ey);
    const float ux = tx - scaled(padding.xEnd, f & PADDING_X_END_RELATIVE, ex);
    const float uy = ty - scaled(padding.yEnd, f & PADDING_Y_END_RELATIVE, ey);
    contentRect = {cx, cy, std::max(0.0f, std::max(cx, ux) - cx), std::max(0.0f, std::max(cy, uy) - cy)};

    // Children are laid out even if this rectangle stayed the same, since the padding or their own
    // settings may have changed.
    for (Layout* child : children) {
        child->update(contentRect.x, contentRect.y, contentRect.w, contentRect.h);
    }
}

void Layout::detachFromTree() {
    if (tree) {
        tree->forget(this);
        tree = nullptr;
    }
}

void Layout::setParent(Layout* p) {
    auto leaveParent = [this] {
        if (parent) {
            auto& siblings = parent->children;
            siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        }
        parent = nullptr;
    };
    auto enterTree = [this](LayoutTree* target) {
        tree = target;
        if (tree) {
            tree->enter(this);
        }
    };
    if (!p) {
        detachFromTree();
        leaveParent();
        return;
    }
    // Entering again moves the node to the end of the tree's list and points its name at it; its
    // place among its siblings stays.
    if (p == parent) {
        detachFromTree();
        enterTree(p->tree);
        return;
    }
    // Within one tree only the parent changes; the list and the name index are left alone.
    if (p->tree == tree) {
        leaveParent();
        parent = p;
        p->children.push_back(this);
        return;
    }
    // Must precede the change of tree, because forgetting works on the tree the node still points
    // to.
    detachFromTree();
    leaveParent();
    parent = p;
    p->children.push_back(this);
    enterTree(p->tree);
}

LayoutTree::LayoutTree() {
    root_ = std::make_unique<Layout>(this, nullptr);
}

LayoutTree::~LayoutTree() {
    // Nodes that die with the root take themselves off nodes_, so the loop below meets only
    // survivors.
    root_.reset();
    // Nodes owned elsewhere outlive the tree: they must not reach back into it.
    for (Layout* node : nodes_) {
        node->tree = nullptr;
    }
}

Layout* LayoutTree::find(const char* name) const {
    if (!name) {
        return nullptr;
    }
    auto it = names_.find(name);
    return it == names_.end() ? nullptr : it->second;
}

void LayoutTree::layout(float width, float height) {
    clearLaidOut(root_.get());
    root_->update(0.0f, 0.0f, width, height);
}

void LayoutTree::enter(Layout* node) {
    node->index = static_cast<int64_t>(nodes_.size());
    nodes_.push_back(node);
    if (node->name[0] != '\0') {
        // A later node takes over a name already in use.
        names_[node->name] = node;
    }
}

void LayoutTree::forget(Layout* node) {
    nodes_.erase(std::remove(nodes_.begin(), nodes_.end(), node), nodes_.end());
    if (node->name[0] != '\0') {
        auto it = names_.find(node->name);
        // The name may have passed to another node, whose entry must stay.
        if (it != names_.end() && it->second == node) {
            names_.erase(it);
        }
    }
}

} // namespace Tulm
