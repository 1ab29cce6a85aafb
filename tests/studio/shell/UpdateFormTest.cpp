// The update-required form as a user meets it: which state it shows for the versions read, its "Retry" asking the
// server again, and "Open Download Page" opening the server's page and ending the program.
#include "studio/shell/UpdateForm.h"

#include "studio/account/VersionChecker.h"
#include "studio/core/GlobalContext.h"
#include "studio/core/StudioWindow.h"
#include "studio/files/PlatformServices.h"
#include "studio/panels/UIProbe.h"

#include "TestServer.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

using Tulm::Studio::UpdateForm;
using Tulm::Studio::VersionChecker;

namespace {

std::vector<std::string> opened;

class UpdateFormFixture : public ::testing::Test {
protected:
    void SetUp() override {
        opened.clear();
        UpdateForm::opener = [](const char* url) {
            opened.emplace_back(url);
            return 0;
        };
        server.server.Get("/velmora-server/api/v1/version", [](const httplib::Request&, httplib::Response& out) {
            out.set_content(R"({"latest": {"major": 1, "minor": 7, "patch": 0, "fix": 1},
                                "minimum": {"major": 1, "minor": 6, "patch": 5, "fix": 0}})",
                            "application/json");
        });
        ASSERT_TRUE(server.start());
        VersionChecker& c = VersionChecker::instance();
        saved = c.serverBase;
        c.serverBase = server.url();
        global.window = &window;
    }
    void TearDown() override {
        VersionChecker& c = VersionChecker::instance();
        c.serverBase = saved;
        c.latestVersion = c.minimumVersion = {1, 0, 0, 0};
        c.decided = false;
        UpdateForm::opener = TulmStudio_OpenPath;
    }
    // Where the button `label` of the form takes the mouse, down the middle of the display.
    ImVec2 button(const char* label) {
        ui.frame(body);
        ImGuiWindow* form = ImGui::FindWindowByName("##window.update.form");
        if (!form) {
            return {-1, -1};
        }
        return FindOnLine(ui, ItemIdIn(form, label), 400, 0, 600, body);
    }

    // The texts the form draws in a frame, a line each (the frame before lets the form size itself). The UI's log
    // hands what it took to the clipboard as it finishes.
    std::string shownText() {
        static std::string logged;
        logged.clear();
        ui.frame(body);
        ImGuiIO& io = ui.io();
        const auto savedSetter = io.SetClipboardTextFn;
        io.SetClipboardTextFn = [](void*, const char* text) { logged = text; };
        ui.frame([this] {
            ImGui::LogToClipboard();
            form.render(global);
            ImGui::LogFinish();
        });
        io.SetClipboardTextFn = savedSetter;
        return logged;
    }

    velmoratest::TestServer server;
    std::string saved;
    HeadlessUI ui;
    Tulm::Studio::GlobalContext global;
    Tulm::Studio::Window window;
    UpdateForm form{VersionChecker::instance()};
    std::function<void()> body = [this] { form.render(global); };
};

} // namespace

TEST_F(UpdateFormFixture, NoAnswerOffersRetryWhichAsksAgain) {
    VersionChecker& checker = VersionChecker::instance();
    // A latest version of 1.0.0-0 counts as no answer, whatever the minimum says.
    checker.latestVersion = {1, 0, 0, 0};
    checker.minimumVersion = {1, 6, 5, 0};
    checker.decided = true;
    checker.valid = false;
    const std::string text = shownText();
    EXPECT_NE(text.find("Cannot connect to server."), std::string::npos) << text;
    EXPECT_EQ(text.find("(minimum)"), std::string::npos) << text;
    const ImVec2 retry = button("Retry");
    ASSERT_GE(retry.x, 0.0f) << "the no-connection state has its Retry";
    EXPECT_LT(button("Open Download Page").x, 0.0f);
    EXPECT_EQ(global.GetInt("screen.layout.mode", 0), -1);
    const size_t before = server.host.requestCount();
    ui.click(retry, body);
    EXPECT_EQ(server.host.requestCount(), before + 1) << "Retry asks the server at once";
    EXPECT_TRUE(checker.latestVersion == VersionChecker::Version({1, 7, 0, 1}));
    EXPECT_FALSE(checker.valid) << "1.6.4-4 is below the minimum 1.6.5-0";
    EXPECT_FALSE(window.quit);
}

TEST_F(UpdateFormFixture, AnUpdateOpensTheDownloadPageAndQuits) {
    VersionChecker& checker = VersionChecker::instance();
    checker.latestVersion = {1, 7, 0, 1};
    checker.minimumVersion = {1, 6, 5, 0};
    const std::string text = shownText();
    EXPECT_NE(text.find("Velmora Update Required."), std::string::npos) << text;
    EXPECT_NE(text.find("v1.6.4-4 (current) < v1.6.5-0 (minimum)"), std::string::npos) << text;
    EXPECT_NE(text.find("v1.7.0-1 is available."), std::string::npos) << text;
    EXPECT_LT(button("Retry").x, 0.0f);
    const ImVec2 download = button("Open Download Page");
    ASSERT_GE(download.x, 0.0f);
    ui.click(download, body);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], server.url("/velmora-server/api/v1/download"));
    EXPECT_TRUE(window.quit) << "the run loop ends after this frame";
}
