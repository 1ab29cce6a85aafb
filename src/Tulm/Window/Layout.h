#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tulm {

class LayoutTree;
class WindowNode;

// One node of a rectangle-layout tree. A node derives its rectangle from its parent's content rectangle through
// insets, an offset, a size kept between a minimum and a maximum, and an alignment; each length is absolute or
// relative (flag bits below). Its content rectangle (the rectangle less its padding) is what its children are laid
// out in. Windows lay out their window nodes with it, and the application shell keeps its view arrangements as
// named layouts. Coordinates are viewport pixels: origin bottom-left, y upwards.
//
// The fields are open because window nodes and their windows read and attach them directly. A node made by
// `addChild` belongs to its parent and dies with it; `children` itself does not own (attached window-node layouts
// are owned by their window nodes). Main thread only.
class Layout {
public:
    struct Vec2 {
        float x, y;
    };
    struct Rect {
        float x, y, w, h;
    };
    // Per axis: start and end edge.
    struct Edges {
        float xStart, xEnd, yStart, yEnd;
    };

    enum Flag : uint32_t {
        NORMALIZE_X = 0x1,
        NORMALIZE_Y = 0x2,
        LAID_OUT = 0x4,
        OFFSET_X_RELATIVE = 0x100,
        OFFSET_Y_RELATIVE = 0x200,
        SIZE_W_RELATIVE = 0x400,
        SIZE_H_RELATIVE = 0x800,
        MIN_W_RELATIVE = 0x1000,
        MIN_H_RELATIVE = 0x2000,
        MAX_W_RELATIVE = 0x4000,
        MAX_H_RELATIVE = 0x8000,
        PADDING_X_START_RELATIVE = 0x10000,
        PADDING_X_END_RELATIVE = 0x20000,
        PADDING_Y_END_RELATIVE = 0x40000,
        PADDING_Y_START_RELATIVE = 0x80000,
        INSET_X_START_RELATIVE = 0x100000,
        INSET_X_END_RELATIVE = 0x200000,
        INSET_Y_END_RELATIVE = 0x400000,
        INSET_Y_START_RELATIVE = 0x800000,
        DEFAULT_FLAGS = NORMALIZE_X | NORMALIZE_Y | SIZE_W_RELATIVE | SIZE_H_RELATIVE,
    };

    enum Alignment : uint8_t {
        ALIGN_X_CENTER = 0x1,
        ALIGN_X_END = 0x2,
        ALIGN_Y_CENTER = 0x4,
        ALIGN_Y_END = 0x8,
    };

    static constexpr size_t NAME_CAPACITY = 32;

    // Enters the node in `tree` (which may be null) under `name` (cut to 31 bytes; null or "" for none). The node
    // has no parent yet.
    explicit Layout(LayoutTree* tree = nullptr, const char* name = nullptr);
    ~Layout();
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;

    // A new default node in this node's tree, appended to this node's children and owned by this node.
    Layout* addChild(const char* name = nullptr);

    // Clamps the limits and the size into each other while flag 0x1 or 0x2 is set, then clears both.
    void normalize();

    // Lays this node out in the parent content rectangle (x, y, w, h), then its children in its content rectangle.
    void update(float x, float y, float w, float h);
    // Moves this node under `parent` and into the parent's tree, where its name now finds it; null takes it out of
    // its tree and off its parent. Window nodes move their layouts between windows with it; it does not move the
    // ownership of a node made by `addChild`.
    void setParent(Layout* parent);
    // Out of its tree's list and name index (an index entry naming another node stays); it then has no tree.
    void detachFromTree();

    char name[NAME_CAPACITY] = {};
    int64_t index = 0;
    LayoutTree* tree = nullptr;
    WindowNode* owner = nullptr;
    Vec2 offset = {0.0f, 0.0f};
    Vec2 size = {1.0f, 1.0f};
    Vec2 minSize = {0.0f, 0.0f};
    Vec2 maxSize = {3.4028235e38f, 3.4028235e38f};
    Edges padding = {0.0f, 0.0f, 0.0f, 0.0f};
    Edges insets = {0.0f, 0.0f, 0.0f, 0.0f};
    uint8_t alignment = 0;
    Layout* parent = nullptr;
    std::vector<Layout*> children;
    Rect rect = {0.0f, 0.0f, 0.0f, 0.0f};
    Rect contentRect = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t flags = DEFAULT_FLAGS;

private:
    friend class LayoutTree;
    std::vector<std::unique_ptr<Layout>> ownedChildren_;
};

// The nodes of one layout tree: its root, every node in creation order and an index by name (the latest node made
// under a name wins). The tree owns its root and, through the root, what `addChild` made below it; it only lists
// nodes made elsewhere in it. Main thread only.
class LayoutTree {
public:
    LayoutTree();
    ~LayoutTree();
    LayoutTree(const LayoutTree&) = delete;
    LayoutTree& operator=(const LayoutTree&) = delete;

    Layout* root() const { return root_.get(); }
    const std::vector<Layout*>& nodes() const { return nodes_; }
    // The node last made under `name`; null when none.
    Layout* find(const char* name) const;

    // The layout pass of a window: clears the laid-out mark on every node under the root, then lays the root out
    // in (0, 0, width, height).
    void layout(float width, float height);

private:
    friend class Layout;
    void enter(Layout* node);
    void forget(Layout* node);

    std::vector<Layout*> nodes_;
    std::unordered_map<std::string, Layout*> names_;
    std::unique_ptr<Layout> root_;
};

} // namespace Tulm
