#include "studio/shell/LandingForm.h"

#include "studio/account/AuthSession.h"
#include "studio/core/GlobalContext.h"
#include "studio/shell/LandingBackground.h"
#include "Tulm/Core/Context.h"
#include "Tulm/Draw/DownscaledQuad.h"
#include "Tulm/UI/HeadlessUI.h"
#include "Tulm/UI/InstanceUI.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "RunningArServer.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace Tulm::Studio;
using Tulm::Studio::IntegrationUI::LandingBackground;

namespace {

// A UI context and an engine on the no-op back end: the form and its record need no pixels.
class LandingFormFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { engine = new Tulm::Context(nullptr, 4); }
    static void TearDownTestSuite() {
        delete engine;
        engine = nullptr;
    }
    LandingFormFixture() {
        ui = ImGui::CreateContext();
        ImGui::SetCurrentContext(ui);
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1280, 800);
        io.DeltaTime = 1.0f / 60.0f;
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int w = 0;
        int h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        global.context = engine;
    }
    ~LandingFormFixture() override { ImGui::DestroyContext(ui); }

    void frame(LandingForm& form) {
        ImGui::NewFrame();
        form.render(global, session);
        ImGui::Render();
    }

    static bool allZero(const char* buffer, size_t size) {
        return std::all_of(buffer, buffer + size, [](char c) { return c == 0; });
    }

    static Tulm::Context* engine;
    ImGuiContext* ui = nullptr;
    GlobalContext global;
    velmoratest::RunningArServer server;
    ScratchFolder scratch;
    AuthSession session;
    void SetUp() override {
        session.serverBase = server.url();
        session.credentialPath = (scratch / "credential").string();
    }
};

Tulm::Context* LandingFormFixture::engine = nullptr;

} // namespace

TEST_F(LandingFormFixture, EveryAttemptWipesThePasswordAndSetsTheFailedFlag) {
    LandingForm form;
    EXPECT_FALSE(form.submit(session)) << "no record before the first frame";
    frame(form);
    LandingBackground* landing = form.background();
    ASSERT_NE(landing, nullptr);

    struct Attempt {
        const char* email;
        const char* password;
        bool signedIn;
    };
    const Attempt attempts[] = {{"", "hunter2", false}, {"ana@velmora.dev", "", false}, {"ana@velmora.dev", "wrong", false},
                                {"ana@velmora.dev", "secret", true}};
    for (const Attempt& a : attempts) {
        std::snprintf(landing->email, sizeof(landing->email), "%s", a.email);
        // A long password first, then the real one over it: the tail of the long one must go too.
        std::memset(landing->password, 'x', sizeof(landing->password) - 1);
        std::snprintf(landing->password, sizeof(landing->password), "%s", a.password);
        EXPECT_EQ(form.submit(session), a.signedIn) << a.email;
        EXPECT_EQ(landing->signInFailed, !a.signedIn);
        EXPECT_TRUE(allZero(landing->password, sizeof(landing->password))) << "after the attempt for " << a.email;
        EXPECT_STREQ(landing->email, a.email) << "the e-mail stays";
    }
    EXPECT_TRUE(session.isSignedIn());
}

TEST_F(LandingFormFixture, TheFormHidesTheViewsAndDrawsTheBackgroundUnderTheWindow) {
    LandingForm form;
    global.SetLayoutMode(2);
    frame(form);
    EXPECT_EQ(global.GetInt("screen.layout.mode", 0), -1);
    LandingBackground* landing = form.background();
    ASSERT_NE(landing, nullptr);
    ASSERT_NE(landing->getMaterialInstance(), nullptr);

    // The field is drawn small at the start of the next frame, under the UI, over the whole display.
    Tulm::DownscaledQuad* field = landing->getField();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isPending());
    const auto [w, h] = LandingBackground::fieldSize(1280.0f, 800.0f);
    EXPECT_EQ(field->width(), w);
    EXPECT_EQ(field->height(), h);
    // The background list only counts the frame as a change: it draws nothing itself.
    const ImDrawList* list = ImGui::GetBackgroundDrawList();
    std::vector<const ImDrawCmd*> callbacks;
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
        if (cmd.UserCallback) {
            callbacks.push_back(&cmd);
        }
    }
    ASSERT_EQ(callbacks.size(), 1u);
    EXPECT_EQ(callbacks[0]->UserCallback, Tulm::UI::CallbackRevision);
    EXPECT_EQ(intptr_t(callbacks[0]->UserCallbackData), -1);
    EXPECT_EQ(list->VtxBuffer.Size, 0);

    // The same record, with the texts typed so far, serves every later frame; asked again before a frame has
    // drawn it, the field is drawn once.
    std::snprintf(landing->email, sizeof(landing->email), "ana@example.org");
    frame(form);
    EXPECT_EQ(form.background(), landing);
    EXPECT_EQ(landing->getField(), field);
    EXPECT_TRUE(field->isPending());
    EXPECT_STREQ(form.background()->email, "ana@example.org");
}

// Typed into the real form and sent with Enter: the UI library's own copies of the field's text are wiped too.
TEST(LandingForm, TheTypedPasswordLeavesNoCopyInTheUI) {
    Tulm::Context engine(nullptr, 4);
    HeadlessUI ui;
    GlobalContext global;
    global.context = &engine;
    velmoratest::RunningArServer server;
    ScratchFolder scratch;
    AuthSession session;
    session.serverBase = server.url();
    session.credentialPath = (scratch / "credential").string();
    LandingForm form;
    const auto body = [&] { form.render(global, session); };
    ui.frames(2, body);
    ui.tap(Tulm::KeyCode::kTab, body); // the e-mail field
    for (char c : std::string("ana@velmora.dev")) {
        ui.io().AddInputCharacter(c);
    }
    ui.frame(body);
    ui.tap(Tulm::KeyCode::kTab, body); // the password field
    for (char c : std::string("secret")) {
        ui.io().AddInputCharacter(c);
    }
    ui.frame(body);
    ASSERT_STREQ(form.background()->email, "ana@velmora.dev");
    ASSERT_STREQ(form.background()->password, "secret");
    const ImGuiInputTextState& state = GImGui->InputTextState;
    const auto holdsPassword = [&] {
        const std::string wide(state.TextW.begin(), state.TextW.end());
        const std::string narrow(state.TextA.begin(), state.TextA.end());
        const std::string initial(state.InitialTextA.begin(), state.InitialTextA.end());
        return wide.find("secret") != std::string::npos || narrow.find("secret") != std::string::npos ||
               initial.find("secret") != std::string::npos;
    };
    ASSERT_TRUE(holdsPassword()) << "the field is being edited";

    ui.tap(Tulm::KeyCode::kEnter, body);
    EXPECT_TRUE(session.isSignedIn());
    EXPECT_EQ(session.email(), "ana@velmora.dev");
    EXPECT_FALSE(form.background()->signInFailed);
    EXPECT_FALSE(holdsPassword());
    EXPECT_EQ(form.background()->password[0], 0);
}
