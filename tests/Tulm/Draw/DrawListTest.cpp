// The draw lists a context gets from the drawing library: its global one and one per scene, taken in by every scene.
#include "Tulm/Draw/DrawList.h"

#include "SharedContext.h"
#include "Tulm/Core/Context.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/Screen.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Installs the draw list library into a context and checks who owns which list. The context gets
// one global list, and a screen made afterwards has a scene with its own list, which dies with it.
// The first test builds a private context because it needs a screen from before the install; the
// second uses the shared one, where the global list already exists.
TEST(DrawList, InstallGivesTheGlobalListAndOneForEachSceneMadeAfter) {
    Tulm::Context context(nullptr, 4);
    Tulm::NodeManager::install(context);
    Tulm::EventManager::install(context);
    auto* before = new Tulm::Screen(&context);
    EXPECT_EQ(before->getScene()->getDrawList(), nullptr) << "no drawing library, no draw list";
    // A scene without a draw list must still prepare.
    before->prepare();

    Tulm::DrawList::install(context);
    Tulm::Node* global = context.globalDrawList;
    ASSERT_NE(global, nullptr);
    EXPECT_TRUE(context.isLive(global));
    EXPECT_EQ(global->getType(), Tulm::DRAW_LIST);
    Tulm::DrawList::install(context);
    EXPECT_EQ(context.globalDrawList, global) << "once per context";

    auto* after = new Tulm::Screen(&context);
    Tulm::Node* own = after->getScene()->getDrawList();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, global);
    EXPECT_EQ(own->getType(), Tulm::DRAW_LIST);
    EXPECT_TRUE(context.isLive(own));
    // Counted while the scene's own list is alive, so destroying the screen must lower it.
    const size_t live = context.liveCount();
    context.destroy(after);
    EXPECT_FALSE(context.isLive(own)) << "a scene deletes the draw list it made";
    EXPECT_LT(context.liveCount(), live);
    context.destroy(before);
}

TEST(DrawList, EveryPreparedSceneTakesInTheGlobalListWhileItIsActive) {
    Tulm::Context* context = sharedContext();
    auto* screen = new Tulm::Screen(context);
    screen->setViewport(0, 0, 64, 48);
    Tulm::Node* global = context->globalDrawList;
    ASSERT_NE(global, nullptr);
    // Cleared first, so that finding the flag set afterwards proves this prepare reached the list.
    global->flags &= ~Tulm::Base::UPDATED;
    screen->prepare();
    EXPECT_TRUE(global->flags & Tulm::Base::UPDATED);

    global->flags &= ~Tulm::Base::UPDATED;
    global->setActive(false);
    screen->prepare();
    EXPECT_FALSE(global->flags & Tulm::Base::UPDATED);
    // The shared context outlives this test, so the global list must be left active for the
    // others.
    global->setActive(true);
    context->destroy(screen);
}

} // namespace
