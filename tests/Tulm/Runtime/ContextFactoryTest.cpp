// The engine context as the program makes it: every manager installed, existing ones kept.
#include "Tulm/Runtime/ContextFactory.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Draw/DrawList.h"
#include "Tulm/Event/EventManager.h"
#include "Tulm/Event/TweenManager.h"
#include "Tulm/Resource/ResourceManager.h"
#include "Tulm/Scene/NodeManager.h"
#include "Tulm/Window/WindowManager.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks that create() returns a context with its managers and global draw list in place, and that
// install() fills the gaps of a context that already has one manager without replacing it.
TEST(ContextFactory, CreateInstallsEveryManagerAndInstallKeepsThosePresent) {
    std::unique_ptr<Tulm::Context> context = Tulm::ContextFactory::create(nullptr, 4);
    ASSERT_NE(context, nullptr);
    EXPECT_NE(context->getWindowManager(), nullptr);
    EXPECT_EQ(context->getWindowManager()->context(), context.get());
    EXPECT_NE(context->getNodeManager(), nullptr);
    EXPECT_NE(context->getResourceManager(), nullptr);
    EXPECT_NE(context->getEventManager(), nullptr);
    EXPECT_NE(context->getTweenManager(), nullptr);
    ASSERT_NE(context->globalDrawList, nullptr);
    EXPECT_EQ(context->globalDrawList->getType(), Tulm::DRAW_LIST);
    EXPECT_NE(context->createDrawList, nullptr);

    Tulm::Context partial(nullptr, 4);
    // The only manager put in beforehand. Finding the same pointer after install() shows it was
    // kept, while the window manager and draw list were added around it.
    Tulm::EventManager* events = Tulm::EventManager::install(partial);
    Tulm::ContextFactory::install(partial);
    EXPECT_EQ(partial.getEventManager(), events);
    EXPECT_NE(partial.getWindowManager(), nullptr);
    EXPECT_NE(partial.globalDrawList, nullptr);
}

} // namespace
