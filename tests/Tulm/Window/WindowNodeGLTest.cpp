// Window nodes in real windows: moving between windows.
#include "Tulm/Core/Context.h"
#include "Tulm/Input/InputManager.h"
#include "Tulm/Scene/Screen.h"
#include "Tulm/Window/Layout.h"
#include "Tulm/Window/Window.h"
#include "Tulm/Window/WindowDescriptor.h"
#include "Tulm/Window/WindowManager.h"
#include "Tulm/Window/WindowNode.h"

#include "WindowTestSupport.h"

#include <filament/Engine.h>
#include <filament/View.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The windows and nodes of a test live in a context that the whole suite shares, so each test has
// to leave that context empty for the next.
class WindowNodeGL : public windowtest::WindowTest {
protected:
    // Nodes go first, while the windows they are listed in still exist. Both loops take entry 0
    // each time, because every removal shortens the list.
    void TearDown() override {
        Tulm::WindowManager* m = context->getWindowManager();
        while (m->windowNodeCount() > 0) {
            m->destroyWindowNode(m->getWindowNode(0)->id());
        }
        while (m->windowCount() > 0) {
            m->destroyWindow(m->windowIdAt(0));
        }
        m->setQuitRequested(false);
    }
    // Creation yields an id, not a pointer, so the window is looked up afterwards. Callers check
    // the result before using it.
    Tulm::Window* open(int width, int height) {
        Tulm::WindowDescriptor d;
        d.setWidth(width).setHeight(height);
        Tulm::WindowManager* m = context->getWindowManager();
        return m->findWindow(m->createWindow(&d));
    }
    // No screen is passed, and the test then uses the one the node reports as its own.
    Tulm::WindowNode* node(Tulm::Window* window) {
        Tulm::WindowManager* m = context->getWindowManager();
        return m->findWindowNode(m->createWindowNode(window, nullptr));
    }
    // Exactly one entry counts as listed, so a node entered twice fails just as a missing one
    // does.
    static bool lists(Tulm::Window* w, Tulm::WindowNode* n) {
        return std::count(w->windowNodes().begin(), w->windowNodes().end(), n) == 1;
    }
};

using WindowNode = WindowNodeGL;

TEST_F(WindowNode, MovingANodeBetweenWindowsMovesItsListingsAndInput) {
    Tulm::Window* a = open(64, 48);
    Tulm::Window* b = open(80, 60);
    ASSERT_TRUE(a && b);
    Tulm::WindowNode* n = node(a);
    Tulm::Screen* root = n->screen();
    Tulm::Screen* member = root->createShared();
    float l, bo, w, h;
    root->getViewport(l, bo, w, h);
    EXPECT_EQ(w, 64.0f) << "laid out at creation";
    EXPECT_TRUE(lists(a, n));
    EXPECT_TRUE(a->inputManager()->hasHandler(root));
    EXPECT_TRUE(a->inputManager()->hasHandler(member)) << "a group screen joins its root's window";

    // Moving under the other window's root layout must carry over everything tied to the window:
    // the listing, the input handlers of the root and of its group member, and the layout tree.
    n->setParentLayout(b->rootLayout());
    EXPECT_EQ(n->window(), b);
    EXPECT_FALSE(lists(a, n));
    EXPECT_FALSE(a->inputManager()->hasHandler(root));
    EXPECT_FALSE(a->inputManager()->hasHandler(member));
    EXPECT_TRUE(lists(b, n));
    EXPECT_TRUE(b->inputManager()->hasHandler(root));
    EXPECT_TRUE(b->inputManager()->hasHandler(member));
    EXPECT_EQ(n->layout()->tree, b->layoutTree());

    // Under another layout of the same window only the layout parent changes.
    Tulm::WindowNode* other = node(b);
    // Counted after the second node has joined, so a move inside the window that registered
    // handlers again would show as a higher number.
    const size_t handlers = b->inputManager()->handlerCount();
    n->setParentLayout(other->layout());
    EXPECT_EQ(n->layout()->parent, other->layout());
    EXPECT_EQ(b->windowNodes().size(), 2u);
    EXPECT_EQ(b->inputManager()->handlerCount(), handlers);

    // Detaching the parent node takes the node below it out of the window too.
    other->detach();
    EXPECT_TRUE(other->isDetached());
    EXPECT_TRUE(n->isDetached());
    EXPECT_TRUE(b->windowNodes().empty());
    EXPECT_FALSE(b->inputManager()->hasHandler(root));
}

} // namespace
