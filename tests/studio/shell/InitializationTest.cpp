// The start-up step that tells the user, once, when the engine has no entities left for nodes that draw.
#include "studio/shell/Initialization.h"

#include "studio/core/GlobalContext.h"
#include "studio/document/SharedContext.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Scene/Node.h"
#include "Tulm/Scene/NodeManager.h"
#include "Tulm/UI/Toasts.h"

#include <gtest/gtest.h>
#include <utils/EntityManager.h>

#include <algorithm>
#include <string>
#include <vector>

TEST(Initialization, RunningOutOfEntitiesShowsOneToast) {
    Tulm::Context* context = sharedContext();
    Tulm::Studio::GlobalContext global;
    global.context = context;
    Tulm::Studio::InitializeEntityShortageNotice(global);
    auto shown = [] {
        const auto& queue = Tulm::Widgets::Toasts::queue();
        return std::count_if(queue.begin(), queue.end(),
                             [](const Tulm::Widgets::Toasts::Toast& t) { return t.title == "Not All Drawn"; });
    };
    const auto before = shown();

    // Every entity the engine has left taken, then given back however the test ends.
    utils::EntityManager& entities = *context->getEntityManager();
    struct Hoard {
        ~Hoard() { manager->destroy(held.size(), held.data()); }
        utils::EntityManager* manager;
        std::vector<utils::Entity> held;
    } hoard{&entities, {}};
    for (utils::Entity e = entities.create(); !e.isNull(); e = entities.create()) {
        hoard.held.push_back(e);
    }
    std::vector<Tulm::Node*> refused;
    for (int i = 0; i < 5; ++i) {
        refused.push_back(new Tulm::Node(context));
        refused.back()->getEntity();
    }
    EXPECT_EQ(shown(), before + 1) << "one toast for the shortage, not one per node";
    for (Tulm::Node* node : refused) {
        context->destroy(node);
    }
    context->getNodeManager()->setShortageHandler(nullptr);
}
