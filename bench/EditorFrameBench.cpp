// Cost of the editor UI callback per frame once signed in, over an empty project and over one of 10,000 items,
// against its floor: an empty UI frame (new frame and render of the UI library alone), timed in the same
// iteration (`ratio` = callback frame / empty frame). Target: under 2 ms a frame.
#include "DocumentBenchSupport.h"

#include "studio/account/AuthSession.h"
#include "studio/account/VersionChecker.h"
#include "ar-server/ArServer.h"
#include "services/LoopbackHost.h"

#include <httplib.h>
#include "studio/core/DockLayout.h"
#include "studio/shell/EditorFrame.h"
#include "studio/core/GlobalContext.h"
#include "studio/core/Preference.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"

#include "UIFrameBenchSupport.h"

#include <benchmark/benchmark.h>
#include <imgui.h>


namespace {

using namespace DocumentBench;

Project* buildProject(int items) {
    auto* project = new Project();
    project->context = engineContext();
    project->root = project->create<StageGroup>("root");
    auto* stage = project->create<Stage>("stage");
    stage->setGroup(project->root);
    project->root->members.push_back(stage);
    auto* layer = project->create<Layer>("layer");
    layer->stage = stage;
    layer->getNode()->setParent(stage->getNode());
    stage->layers.push_back(layer);
    for (int i = 0; i < items; ++i) {
        auto* item = project->create<BenchItem>("");
        item->setLayer(layer);
        layer->items.push_back(item);
    }
    layer->pendingFlags |= Layer::ItemsChanged;
    stage->pendingFlags |= Stage::LayersChanged;
    project->root->pendingFlags |= StageGroup::MembersChanged;
    project->selection().Update();
    project->update();
    return project;
}

void BM_EditorFrame(benchmark::State& state) {
    ImGuiContext* context = UIFrameBench::createContext();

    Tulm::Studio::GlobalContext& global = *Tulm::Studio::GlobalContext::Instance();
    // The gate open: the version taken as allowed, and a sign-in at the AR server in process.
    Tulm::Studio::VersionChecker::instance().decided = true;
    Tulm::Studio::VersionChecker::instance().valid = true;
    Tulm::ArServer::Settings settings;
    settings.hashCost = 1024;
    Tulm::ArServer::Server ar(settings);
    ar.open();
    ar.addUser("bench@example.org", "bench");
    httplib::Server http;
    ar.attach(http);
    Tulm::Services::LoopbackHost host;
    host.start(http, 0);
    Tulm::Studio::AuthSession& session = Tulm::Studio::AuthSession::instance();
    session.serverBase = host.baseUrl();
    session.credentialPath = "/dev/null/none"; // nothing stored
    session.login("bench@example.org", "bench");
    Project* project = buildProject(static_cast<int>(state.range(0)));
    global.project = project;

    const auto editorFrame = [&] {
        ImGui::NewFrame();
        Tulm::Studio::EditorFrame::Run(global, true);
        ImGui::Render();
    };
    UIFrameBench::timeAgainstEmptyFrame(state, editorFrame);
    global.project = nullptr;
    Project::dispose(project);
    session.logout();
    ImGui::DestroyContext(context);
}
BENCHMARK(BM_EditorFrame)->Arg(0)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
