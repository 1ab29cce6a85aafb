// The sign-in gate of the editor frame: before the version check and the sign-in have passed nothing of the
// editor runs and queued commands stay queued; once signed in the next frame flushes them, and signing out stops
// the flushing again. The gizmos follow the selection's first gizmo target in the select tool only.
#include "studio/shell/EditorFrame.h"

#include "studio/account/AuthSession.h"
#include "studio/core/GlobalContext.h"
#include "studio/core/Preference.h"
#include "studio/account/VersionChecker.h"
#include "studio/commands/CommandContext.h"
#include "studio/commands/CommandItemTransform.h"

#include "studio/document/DocumentTreeObjects.h"

#include "RunningArServer.h"
#include "Tulm/UI/Toasts.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

using namespace DocumentTree;
using Tulm::Studio::AuthSession;
using Tulm::Studio::GlobalContext;
using Tulm::Studio::VersionChecker;
using Tulm::Studio::IntegrationUI::CommandContext;
namespace EditorFrame = Tulm::Studio::EditorFrame;

namespace {

class EditorGate : public TreeFixture {
protected:
    EditorGate() {
        manager().clear();
        saved = global->project;
        global->project = project;
        AuthSession& session = AuthSession::instance();
        session.serverBase = server.url();
        session.credentialPath = (scratch / "credential").string();
        session.logout();
        VersionChecker::instance().decided = true;
        VersionChecker::instance().valid = true;
    }
    ~EditorGate() override {
        AuthSession::instance().logout();
        AuthSession::instance().serverBase.clear();
        // The sign-in's toast would lie over the next tests' frames.
        while (!Tulm::Widgets::Toasts::queue().empty()) {
            Tulm::Widgets::Toasts::remove(Tulm::Widgets::Toasts::queue().front().id);
        }
        manager().clear();
        global->project = saved;
        VersionChecker::instance().valid = true;
    }
    static Tulm::Studio::CommandManager& manager() { return CommandContext::Instance().manager; }
    int32_t entries() const { return manager().history().count(); }

    GlobalContext* global = GlobalContext::Instance();
    Project* saved = nullptr;
    velmoratest::RunningArServer server;
    ScratchFolder scratch;
};

TEST_F(EditorGate, CommandsWaitForTheSignIn) {
    Stage* stage = addStage(nullptr, "S");
    auto* item = addItem<FakeModel>(addLayer(stage, LayerType::Object, "O"), "a");
    frame();
    ASSERT_TRUE(VersionChecker::IsValid());
    manager().execute<Tulm::Studio::IntegrationUI::CommandItemTransform>(item, mat4(),
                                                                         mat4::translation(double3(1, 0, 0)));
    const int32_t before = entries();
    EXPECT_FALSE(EditorFrame::Run(*global, false));
    EXPECT_FALSE(EditorFrame::Run(*global, false));
    EXPECT_EQ(entries(), before) << "flushed before the sign-in";
    EXPECT_DOUBLE_EQ(item->getWorldTransform()[3].x, 0.0);

    ASSERT_TRUE(AuthSession::instance().login("ana@velmora.dev", "secret"));
    EXPECT_TRUE(EditorFrame::Run(*global, false));
    EXPECT_EQ(entries(), before + 1);
    EXPECT_DOUBLE_EQ(item->getWorldTransform()[3].x, 1.0);

    // Signed out again: the next command waits once more.
    AuthSession::instance().logout();
    manager().execute<Tulm::Studio::IntegrationUI::CommandItemTransform>(item, mat4::translation(double3(1, 0, 0)),
                                                                         mat4());
    EXPECT_FALSE(EditorFrame::Run(*global, false));
    EXPECT_EQ(entries(), before + 1);
}

TEST_F(EditorGate, AVersionThatIsNotAllowedKeepsTheEditorShut) {
    ASSERT_TRUE(VersionChecker::IsValid());
    ASSERT_TRUE(AuthSession::instance().login("ana@velmora.dev", "secret"));
    VersionChecker::instance().valid = false;
    EXPECT_FALSE(EditorFrame::Run(*global, false));
    VersionChecker::instance().valid = true;
    EXPECT_TRUE(EditorFrame::Run(*global, false));
}

} // namespace
