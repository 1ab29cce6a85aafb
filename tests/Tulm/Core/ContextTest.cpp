/*
 * Checks how a context owns its objects and managers: which defaults and materials it starts with,
 * how objects register, change activity and die, what the registry dump prints, and the teardown
 * order. Small helper objects and managers write their own deletion into a map or log that the
 * test holds, so the evidence survives them. The first two tests borrow the shared context and
 * leave no object behind. The others build a context of their own, because they need to watch it
 * being torn down or to start from an empty registry.
 */
#include "Tulm/Core/Context.h"

#include "SharedContext.h"
#include "Tulm/Core/Base.h"

#include <filament/Material.h>
#include <filament/View.h>
#include <filament/Viewport.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Counts its deletions by name.
class Counted : public Tulm::Base {
public:
    Counted(Tulm::Context* context, std::map<int, int>* deletions, int name, uint8_t type = Tulm::BASE)
        : Base(context, type), deletions(deletions), name(name) {}
    // The map entry is created at zero by the first deletion, so an object that is never deleted
    // has no entry at all. Tests therefore check the number of entries as well as the counts.
    ~Counted() override { ++(*deletions)[name]; }
    std::map<int, int>* deletions;
    int name;
};

// A manager in a given slot that records, into a shared log, the objects it is told about and its own deletion.
template <Tulm::ContextService::Slot S> class Recording : public Tulm::ContextService {
public:
    // Each instantiation carries its slot as a compile-time constant, so one template can stand in
    // for several managers.
    static constexpr Slot contextSlot = S;
    Recording(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
    ~Recording() override { log->push_back("~" + name); }
    void releaseTarget(Tulm::Base* target) override { log->push_back(name + " releases"); }
    std::vector<std::string>* log;
    std::string name;
};

// Logs its deletion, after the managers it finds still installed.
class Logged : public Tulm::Base {
public:
    Logged(Tulm::Context* context, std::vector<std::string>* log) : Base(context, Tulm::BASE), log(log) {}
    // Reads the context while being destroyed, so the context's manager getters must still work
    // during teardown and give null for a manager that has gone.
    ~Logged() override {
        log->push_back(std::string("~object, window manager ") + (context->getWindowManager() ? "present" : "gone") +
                       ", event manager " + (context->getEventManager() ? "present" : "gone"));
    }
    std::vector<std::string>* log;
};

// Deletes its child from its own destructor, as owners of engine objects do.
class Owner : public Counted {
public:
    Owner(Tulm::Context* context, std::map<int, int>* deletions, int name, Tulm::Base* child)
        : Counted(context, deletions, name), child(child) {}
    // Goes through the context instead of a plain delete, since teardown may already have deleted
    // the child and destroying it twice must be harmless. This body runs before the base
    // destructor, so the child is counted before its owner.
    ~Owner() override { context->destroy(child); }
    Tulm::Base* child;
};

} // namespace

TEST(Context, BuildsDefaultsAndLoadsTheBuiltInMaterials) {
    Tulm::Context* context = sharedContext();
    ASSERT_NE(context->getEngine(), nullptr);
    // The managers come from the libraries above the core.
    EXPECT_EQ(context->getWindowManager(), nullptr);
    EXPECT_EQ(context->getNodeManager(), nullptr);
    EXPECT_EQ(context->getEventManager(), nullptr);
    EXPECT_EQ(context->getRenderer(), nullptr);
    EXPECT_EQ(context->getSwapChain(), nullptr);
    // The casts give pointers of unrelated types one common type, which the braced list needs.
    for (const void* p : {static_cast<const void*>(context->whiteTexture), static_cast<const void*>(context->blackTexture),
                          static_cast<const void*>(context->normalTexture), static_cast<const void*>(context->whiteCubemap),
                          static_cast<const void*>(context->quadIndexBuffer),
                          static_cast<const void*>(context->defaultColorGrading),
                          static_cast<const void*>(context->defaultIndirectLight)}) {
        EXPECT_NE(p, nullptr);
    }
    EXPECT_EQ(context->globalDrawList, nullptr);
    EXPECT_EQ(context->getDefaultView()->getViewport().width, 1u);
    EXPECT_FALSE(context->getDefaultView()->isPostProcessingEnabled());

    filament::Material* lit = context->findMaterial("::lit");
    filament::Material* unlit = context->findMaterial("::unlit");
    ASSERT_NE(lit, nullptr);
    ASSERT_NE(unlit, nullptr);
    EXPECT_TRUE(lit->hasParameter("opacity"));
    EXPECT_EQ(lit->getShading(), filament::Shading::LIT);
    EXPECT_EQ(unlit->getShading(), filament::Shading::UNLIT);
    EXPECT_EQ(unlit->getBlendingMode(), filament::BlendingMode::TRANSPARENT);
    for (const char* p : {"tint", "opacity", "baseColor"}) {
        EXPECT_TRUE(unlit->hasParameter(p)) << p;
    }
    // A name already registered is not replaced.
    context->registerMaterial("::lit", unlit);
    EXPECT_EQ(context->findMaterial("::lit"), lit);
    EXPECT_EQ(context->findMaterial("::nothing"), nullptr);
}

TEST(Context, SafeDestroyAndActivity) {
    Tulm::Context* context = sharedContext();
    std::map<int, int> deletions;
    // The shared context may already hold objects, so counts are compared with this starting value
    // and not with zero.
    const size_t before = context->liveCount();
    auto* object = new Counted(context, &deletions, 1);
    EXPECT_EQ(object->flags, 64u);
    EXPECT_EQ(context->liveCount(), before + 1);

    // The object starts out active, so asking for the same state again must not raise
    // ACTIVITY_CHANGED.
    object->setActive(true);
    EXPECT_EQ(object->flags, 64u);
    object->setActive(false);
    EXPECT_EQ(object->flags, Tulm::Base::ACTIVITY_CHANGED);
    // Cleared by hand so that the next check proves setActive raises the bit again, not that it
    // was left over.
    object->flags &= ~Tulm::Base::ACTIVITY_CHANGED;
    object->setActive(true);
    EXPECT_EQ(object->flags, Tulm::Base::ACTIVE | Tulm::Base::ACTIVITY_CHANGED);

    context->destroy(object);
    // The pointer dangles by now, so destroy has to recognise it by its value without reading the
    // object.
    context->destroy(object);
    context->destroy(nullptr);
    EXPECT_EQ(deletions[1], 1);
    EXPECT_EQ(context->liveCount(), before);
}

TEST(Context, TeardownDeletesEveryRemainingObjectExactlyOnce) {
    std::map<int, int> deletions;
    {
        auto context = std::make_unique<Tulm::Context>(nullptr, 4);
        Tulm::Context* c = context.get();
        for (int i = 0; i < 20; ++i) {
            auto* child = new Counted(c, &deletions, 100 + i);
            // The result is not kept: constructing the object registers it with the context, which
            // deletes it at the end of the scope.
            new Owner(c, &deletions, i, child);
        }
        // A chain: each owner deletes the next one.
        Tulm::Base* next = new Counted(c, &deletions, 200);
        // Name 209 ends up as the head and 200 as the tail. If teardown reaches 205 first, that
        // deletes 204 down to 200 as well, and those must then be skipped.
        for (int i = 1; i < 10; ++i) {
            next = new Owner(c, &deletions, 200 + i, next);
        }
        EXPECT_EQ(c->liveCount(), 40u + 10u);
    }
    // Names 0-19, 100-119 and 200-209 do not overlap, so 50 entries mean nothing was missed, and
    // the loop below shows nothing was deleted twice.
    EXPECT_EQ(deletions.size(), 50u);
    for (const auto& [name, count] : deletions) {
        EXPECT_EQ(count, 1) << name;
    }
}

TEST(Context, RegistryDump) {
    std::map<int, int> deletions; // outlives the context, which deletes what is left
    Tulm::Context context(nullptr, 4);

    // The second argument is the number of spaces per nesting level, and false leaves out the
    // object list. The comparison is exact, including the commas before closing braces.
    EXPECT_EQ(context.dumpRegistry(false, 2), "{\n"
                                              "  \"frame\" : 0,\n"
                                              "  \"summary\" : {\n"
                                              "    \"base.count\" : 0,\n"
                                              "  },\n"
                                              "}");
    EXPECT_EQ(context.dumpRegistry(true, 0), "{\n"
                                             "\"frame\" : 0,\n"
                                             "\"summary\" : {\n"
                                             "\"base.count\" : 0,\n"
                                             "},\n"
                                             "\"base\" : [\n"
                                             "]\n"
                                             "}");
    // Type 5 has no name in the dump, so it is printed as unknown-5.
    auto* unknown = new Counted(&context, &deletions, 1, 5);
    unknown->setActive(false);
    context.frameCount = 3;
    EXPECT_EQ(context.dumpRegistry(true, 1), "{\n"
                                             " \"frame\" : 3,\n"
                                             " \"summary\" : {\n"
                                             "  \"base.count\" : 1,\n"
                                             " },\n"
                                             " \"base\" : [\n"
                                             "  { \"hint\" : unknown-5, isActive : 0 } \n"
                                             " ]\n"
                                             "}");
    context.destroy(unknown);
    new Counted(&context, &deletions, 2, Tulm::SKYBOX);
    EXPECT_NE(context.dumpRegistry(true, 0).find("{ \"hint\" : Tulm::SkyBox, isActive : 1 }"), std::string::npos);
}

TEST(Context, InstalledManagersAreToldOfDeletionsAndGoInTheirFixedOrder) {
    using Tulm::ContextService;
    // Declared outside the scope because managers and objects still write to it while the context
    // is torn down.
    std::vector<std::string> log;
    {
        Tulm::Context context(nullptr, 4);
        // Installed out of order; a second manager for a filled slot is dropped and the first one kept.
        auto* tweens = context.install(std::make_unique<Recording<ContextService::TWEEN_MANAGER_SLOT>>(&log, "tweens"));
        context.install(std::make_unique<Recording<ContextService::EVENT_MANAGER_SLOT>>(&log, "events"));
        context.install(std::make_unique<Recording<ContextService::WINDOW_MANAGER_SLOT>>(&log, "windows"));
        context.install(std::make_unique<Recording<ContextService::NODE_MANAGER_SLOT>>(&log, "nodes"));
        // The rejected manager is deleted during the call, hence "~second" in the log, and the
        // caller gets the manager already in the slot.
        EXPECT_EQ(context.install(std::make_unique<Recording<ContextService::TWEEN_MANAGER_SLOT>>(&log, "second")),
                  tweens);
        EXPECT_EQ(static_cast<void*>(context.getTweenManager()), static_cast<void*>(tweens));
        ASSERT_EQ(log, (std::vector<std::string>{"~second"}));
        log.clear();

        // The object's own destructor logs first, so managers hear of it when its derived part is
        // gone and may use the pointer only as a key. They are told in slot order, although tweens
        // was installed first.
        context.destroy(new Logged(&context, &log));
        EXPECT_EQ(
            log, (std::vector<std::string>{"~object, window manager present, event manager present", "windows releases",
                                           "nodes releases", "events releases", "tweens releases"}));
        log.clear();
        // Left alive for teardown. No "windows releases" follows its deletion, as the window
        // manager has already gone.
        new Logged(&context, &log);
    }
    // The window manager goes before the live objects, the other managers after them, in slot order.
    EXPECT_EQ(log, (std::vector<std::string>{"~windows", "~object, window manager gone, event manager present",
                                             "nodes releases", "events releases", "tweens releases", "~nodes",
                                             "~events", "~tweens"}));
}
