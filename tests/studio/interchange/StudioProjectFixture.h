#pragma once

// The editor state a file action works on: an engine context, a preference, a main window record and a current
// project, put into the GlobalContext for one test and taken out again afterwards.
#include "CapturedLog.h"
#include "ScratchFolder.h"
#include "studio/core/GlobalContext.h"
#include "studio/core/Preference.h"
#include "studio/core/StudioWindow.h"
#include "studio/commands/CommandContext.h"
#include "studio/interchange/FileAction.h"
#include "studio/document/Project.h"
#include "studio/document/SharedContext.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/TemplateRunnable.h"
#include "Tulm/UI/Toasts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

class StudioProjectFixture : public ::testing::Test {
protected:
    void SetUp() override {
        savedContext = global->context;
        savedWindow = global->window;
        savedPreference = std::move(global->preference);
        global->context = sharedContext();
        global->preference = std::make_unique<Tulm::Studio::Preference>();
        global->window = &window;
    }
    void TearDown() override {
        endFrame();
        Tulm::Studio::IntegrationUI::CommandContext::Instance().manager.clear();
        Tulm::Studio::IntegrationUI::Project::dispose(global->project);
        global->project = nullptr;
        global->window = savedWindow;
        global->preference = std::move(savedPreference);
        global->context = savedContext;
    }

    // The end of a frame: the tasks waiting on the post-render signal run.
    void endFrame() {
        std::vector<Tulm::Runnable*> scratch;
        global->context->postRenderSignal.emit(scratch, 0.0f);
    }
    Tulm::Studio::IntegrationUI::Project* project() const { return global->project; }
    // A new project from the default template, made the current one.
    Tulm::Studio::IntegrationUI::Project* makeProject() {
        Tulm::Studio::IntegrationUI::FileAction::NewProject();
        endFrame();
        return project();
    }
    const std::string& title() const { return window.titleSuffix; }
    std::vector<std::string>& recent() { return global->preference->recentProjects; }
    // The last toast's level and text, or -1 and "" without one.
    static std::pair<int, std::string> lastToast() {
        const auto& queue = Tulm::Widgets::Toasts::queue();
        return queue.empty() ? std::pair<int, std::string>{-1, ""}
                             : std::pair<int, std::string>{queue.back().level, queue.back().message};
    }

    static std::string readFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void writeFile(const std::filesystem::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    Tulm::Studio::GlobalContext* global = Tulm::Studio::GlobalContext::Instance();
    Tulm::Studio::Window window;
    ScratchFolder folder;

private:
    Tulm::Context* savedContext = nullptr;
    Tulm::Studio::Window* savedWindow = nullptr;
    std::unique_ptr<Tulm::Studio::Preference> savedPreference;
};
