// Rectangle layout: one table of placement cases, then the change mark, normalisation and the tree's bookkeeping.
#include "Tulm/Window/Layout.h"

#include <gtest/gtest.h>

#include <functional>

using Tulm::Layout;
using Tulm::LayoutTree;

namespace {

struct PlacementCase {
    const char* what;
    std::function<void(Layout&)> setUp;
    Layout::Rect parent;
    Layout::Rect rect;
    Layout::Rect content;
};

void expectRect(const Layout::Rect& actual, const Layout::Rect& expected, const char* what, const char* which) {
    EXPECT_FLOAT_EQ(actual.x, expected.x) << what << " " << which << ".x";
    EXPECT_FLOAT_EQ(actual.y, expected.y) << what << " " << which << ".y";
    EXPECT_FLOAT_EQ(actual.w, expected.w) << what << " " << which << ".w";
    EXPECT_FLOAT_EQ(actual.h, expected.h) << what << " " << which << ".h";
}

} // namespace

TEST(Layout, PlacementCases) {
    const PlacementCase cases[] = {
        {"default node fills its parent", [](Layout&) {}, {10, 20, 300, 200}, {10, 20, 300, 200}, {10, 20, 300, 200}},
        {"absolute offset and size",
         [](Layout& l) {
             l.flags &= ~(Layout::SIZE_W_RELATIVE | Layout::SIZE_H_RELATIVE);
             l.offset = {5, 7};
             l.size = {50, 40};
         },
         {10, 20, 300, 200},
         {15, 27, 50, 40},
         {15, 27, 50, 40}},
        {"relative offset uses the parent's size, relative size the area inside the insets",
         [](Layout& l) {
             l.insets = {20, 80, 10, 90};
             l.flags |= Layout::OFFSET_X_RELATIVE | Layout::OFFSET_Y_RELATIVE;
             l.offset = {0.1f, 0.5f};
             l.size = {0.5f, 0.25f};
         },
         {0, 0, 400, 200},
         {20 + 40, 10 + 100, 150, 25},
         {60, 110, 150, 25}},
        {"relative insets use the parent's size",
         [](Layout& l) {
             l.flags |= Layout::INSET_X_START_RELATIVE | Layout::INSET_X_END_RELATIVE | Layout::INSET_Y_START_RELATIVE |
                        Layout::INSET_Y_END_RELATIVE;
             l.insets = {0.25f, 0.25f, 0.5f, 0.0f};
         },
         {100, 100, 400, 200},
         {200, 200, 200, 100},
         {200, 200, 200, 100}},
        {"insets larger than the parent give an empty rectangle at the inset start",
         [](Layout& l) {
             l.insets = {300, 300, 150, 150};
         },
         {10, 20, 400, 200},
         {310, 170, 0, 0},
         {310, 170, 0, 0}},
        {"absolute and relative padding",
         [](Layout& l) {
             l.flags |= Layout::PADDING_X_END_RELATIVE | Layout::PADDING_Y_START_RELATIVE;
             l.padding = {10, 0.25f, 0.5f, 20};
         },
         {0, 0, 400, 200},
         {0, 0, 400, 200},
         {10, 100, 290, 80}},
        {"padding larger than the rectangle gives an empty content rectangle",
         [](Layout& l) {
             l.padding = {300, 300, 10, 10};
         },
         {0, 0, 400, 200},
         {0, 0, 400, 200},
         {300, 10, 0, 180}},
        {"horizontal centring shifts by half the clamped width",
         [](Layout& l) {
             l.alignment = Layout::ALIGN_X_CENTER | Layout::ALIGN_X_END;
             l.flags |= Layout::OFFSET_X_RELATIVE;
             l.offset = {0.5f, 0};
             l.size = {0.5f, 1};
         },
         {0, 0, 400, 200},
         {100, 0, 200, 200},
         {100, 0, 200, 200}},
        {"end alignment shifts by the whole width",
         [](Layout& l) {
             l.alignment = Layout::ALIGN_X_END;
             l.flags |= Layout::OFFSET_X_RELATIVE;
             l.offset = {1, 0};
             l.size = {0.25f, 1};
         },
         {0, 0, 400, 200},
         {300, 0, 100, 200},
         {300, 0, 100, 200}},
        {"a size above maxSize is cut to it on the first layout",
         [](Layout& l) {
             l.flags &= ~(Layout::SIZE_W_RELATIVE | Layout::SIZE_H_RELATIVE);
             l.size = {500, 50};
             l.maxSize = {120, 1000};
         },
         {0, 0, 400, 200},
         {0, 0, 120, 50},
         {0, 0, 120, 50}},
        {"a size below minSize grows to it, a smaller maxSize being raised to minSize first",
         [](Layout& l) {
             l.flags &= ~(Layout::SIZE_W_RELATIVE | Layout::SIZE_H_RELATIVE);
             l.size = {10, 10};
             l.minSize = {60, 60};
             l.maxSize = {1000, 30};
         },
         {0, 0, 400, 200},
         {0, 0, 60, 60},
         {0, 0, 60, 60}},
    };
    for (const auto& c : cases) {
        LayoutTree tree;
        Layout* node = tree.root()->addChild("node");
        c.setUp(*node);
        node->update(c.parent.x, c.parent.y, c.parent.w, c.parent.h);
        expectRect(node->rect, c.rect, c.what, "rect");
        expectRect(node->contentRect, c.content, c.what, "contentRect");
    }
}

TEST(Layout, ChildrenFollowTheContentRectangle) {
    LayoutTree tree;
    Layout* root = tree.root();
    root->padding = {10, 20, 30, 40};
    Layout* child = root->addChild("child");
    Layout* grandChild = child->addChild(nullptr);
    tree.layout(800, 600);
    expectRect(root->rect, {0, 0, 800, 600}, "root", "rect");
    expectRect(child->rect, {10, 30, 770, 530}, "child", "rect");
    expectRect(grandChild->rect, child->contentRect, "grand child", "rect");

    // A padding that swallows the rectangle leaves every child with nothing.
    root->padding = {500, 500, 0, 0};
    tree.layout(800, 600);
    EXPECT_FLOAT_EQ(child->rect.w, 0.0f);
    EXPECT_FLOAT_EQ(grandChild->rect.w, 0.0f);
}

TEST(Layout, LaidOutMarkOnlyWhenTheRectangleChanges) {
    LayoutTree tree;
    Layout* child = tree.root()->addChild(nullptr);
    tree.layout(640, 480);
    EXPECT_TRUE(tree.root()->flags & Layout::LAID_OUT);
    EXPECT_TRUE(child->flags & Layout::LAID_OUT);

    tree.layout(640, 480);
    EXPECT_FALSE(tree.root()->flags & Layout::LAID_OUT);
    EXPECT_FALSE(child->flags & Layout::LAID_OUT);

    tree.layout(640, 481);
    EXPECT_TRUE(tree.root()->flags & Layout::LAID_OUT);
    EXPECT_TRUE(child->flags & Layout::LAID_OUT);
}

TEST(Layout, NormalizeClampsOnlyWhileMarked) {
    Layout node;
    EXPECT_EQ(node.flags, 0xC03u);
    node.minSize = {-5, 20};
    node.maxSize = {-1, 10};
    node.size = {3, 1};
    node.normalize();
    EXPECT_FLOAT_EQ(node.minSize.x, 0.0f);
    EXPECT_FLOAT_EQ(node.maxSize.x, 0.0f);
    EXPECT_FLOAT_EQ(node.size.x, 0.0f);
    EXPECT_FLOAT_EQ(node.maxSize.y, 20.0f);
    EXPECT_FLOAT_EQ(node.size.y, 20.0f);
    EXPECT_EQ(node.flags & 0x3u, 0u);

    // Once cleared, later changes are left alone until a node asks again.
    node.size = {100, 100};
    node.normalize();
    EXPECT_FLOAT_EQ(node.size.x, 100.0f);
    node.flags |= Layout::NORMALIZE_Y;
    node.normalize();
    EXPECT_FLOAT_EQ(node.size.x, 0.0f);
}

TEST(Layout, TreeKeepsCreationOrderNamesAndOwnership) {
    LayoutTree tree;
    Layout* a = tree.root()->addChild("screen.1$0");
    Layout* b = tree.root()->addChild("a name that is much longer than thirty-one bytes");
    EXPECT_EQ(a->index, 1);
    EXPECT_EQ(b->index, 2);
    EXPECT_EQ(std::string(b->name).size(), 31u);
    EXPECT_EQ(tree.find("screen.1$0"), a);
    EXPECT_EQ(tree.find(b->name), b);
    EXPECT_EQ(tree.find("missing"), nullptr);

    Layout* later = b->addChild("screen.1$0");
    EXPECT_EQ(tree.find("screen.1$0"), later);
    ASSERT_EQ(tree.root()->children.size(), 2u);
    EXPECT_EQ(later->parent, b);

    // A node owned elsewhere (a window node's layout) can be attached and outlive the tree.
    auto outside = std::make_unique<Layout>(&tree, "outside");
    outside->parent = tree.root();
    tree.root()->children.push_back(outside.get());
    tree.layout(100, 100);
    expectRect(outside->rect, {0, 0, 100, 100}, "outside", "rect");
    EXPECT_EQ(tree.nodes().size(), 5u);
    {
        LayoutTree other;
        Layout detached(&other, "x");
        EXPECT_EQ(other.find("x"), &detached);
    }
    outside.reset();
    EXPECT_EQ(tree.root()->children.size(), 2u);
    EXPECT_EQ(tree.find("outside"), nullptr);
}

TEST(Layout, SetParentEntersTheTreeAndItsNameIndex) {
    Tulm::LayoutTree tree;
    Tulm::Layout older(nullptr, "view");
    Tulm::Layout newer(nullptr, "view");
    older.setParent(tree.root());
    EXPECT_EQ(older.tree, &tree);
    EXPECT_EQ(tree.find("view"), &older);
    newer.setParent(tree.root());
    EXPECT_EQ(tree.find("view"), &newer) << "the newer layout of a name wins";
    older.detachFromTree();
    EXPECT_EQ(tree.find("view"), &newer) << "an entry naming another layout stays";
    EXPECT_EQ(older.tree, nullptr);
    EXPECT_EQ(older.parent, tree.root());
    newer.setParent(nullptr);
    EXPECT_EQ(tree.find("view"), nullptr);
    EXPECT_EQ(newer.parent, nullptr);
    EXPECT_EQ(tree.root()->children.size(), 1u);
}
