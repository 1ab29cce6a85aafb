// Window nodes without a window, on the no-op back end: screen binding and the default skip predicate.
#include "Tulm/Window/WindowNode.h"
#include "Tulm/Core/Context.h"
#include "Tulm/Scene/Screen.h"
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(WindowNode, BindsTheGroupRootAndSkipsWhileTheSignatureStands) {
    std::unique_ptr<Tulm::Context> owned(windowtest::newWindowContext(4));
    Tulm::Context& context = *owned;
    auto* root = new Tulm::Screen(&context);
    Tulm::Screen* member = root->createShared();
    {
        // Given a group member, the node binds the group's root. It lives in this block so that
        // its destructor runs before the checks on ownership.
        Tulm::WindowNode node(nullptr, member);
        EXPECT_EQ(node.screen(), root);
        EXPECT_EQ(root->windowNode(), &node);
        EXPECT_TRUE(node.isDetached());
        EXPECT_FALSE(node.shouldSkip()) << "no predicate: never skipped";
        // An empty function selects the default predicate, which compares the screen's change
        // signature with the one last seen, starting at 0. Once prepare() makes it nonzero, the
        // first call answers false and remembers it; the second answers true.
        node.registerSkip({});
        EXPECT_TRUE(node.shouldSkip()) << "a signature of 0 from the first call";
        root->prepare();
        ASSERT_NE(root->changeSignature(), 0u);
        EXPECT_FALSE(node.shouldSkip());
        EXPECT_TRUE(node.shouldSkip());
        node.setInputOrder(7);
        EXPECT_EQ(root->order, 7u);
    }
    // Both pointers dangle by now, so they serve only as keys to look up and must not be
    // dereferenced.
    EXPECT_FALSE(context.isLive(root)) << "the node owns its screen";
    EXPECT_FALSE(context.isLive(member));
}

} // namespace
