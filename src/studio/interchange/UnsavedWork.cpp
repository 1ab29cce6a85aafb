#include "studio/interchange/UnsavedWork.h"

#include "studio/interchange/FileAction.h"
#include "studio/core/GlobalContext.h"
#include "studio/core/StudioWindow.h"
#include "studio/interchange/PopupUnsavedWork.h"
#include "studio/interchange/Saver.h"
#include "studio/document/Project.h"
#include "studio/document/ProjectFile.h"

#include "Tulm/Core/Logger.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>

namespace Tulm::Studio::IntegrationUI::UnsavedWork {

namespace {

using Clock = std::chrono::steady_clock;

// The shortest pause between two confirmations, and how many times a confirmation's own time the pause lasts at
// least: a project whose comparison takes 50 ms is compared at most once a second.
constexpr auto MinimumPause = std::chrono::milliseconds(250);
constexpr int PauseFactor = 20;
// A comparison slower than this would be felt as a stall after a click (a venue of a hundred thousand items takes
// seconds): the title then follows the project's change counter alone, and only the question compares.
constexpr auto FrameBudget = std::chrono::milliseconds(30);

struct State {
    const Project* project = nullptr;
    // CRC-32 of the saver's bytes at the last save, or once the load settled.
    uint32_t saved = 0;
    // The project just became current: its first update still applies what making or reading it left pending.
    bool settling = false;
    // Changed whatever its bytes until saved.
    bool forced = false;
    // The cheap signal as last seen, and whether it moved since the last confirmation.
    int64_t signal = 0;
    bool pending = false;
    bool marked = false;
    // The project's change counter at the last comparison or baseline, and how long the last comparison took.
    int64_t counter = 0;
    Clock::duration cost{};
    Clock::time_point nextConfirm{};
};

State& state() {
    static State instance;
    return instance;
}

// Clicks and keys let go in the ImGui frame under way: an edit through a panel row or a state-machine view counts
// no change in the project, but always follows one of them.
int64_t& releases() {
    static int64_t count = 0;
    return count;
}

void countReleases() {
    if (!ImGui::GetCurrentContext()) {
        return;
    }
    const ImGuiIO& io = ImGui::GetIO();
    for (int button = 0; button < IM_ARRAYSIZE(io.MouseDown); ++button) {
        if (ImGui::IsMouseReleased(button)) {
            ++releases();
        }
    }
    for (int key = 0; key < IM_ARRAYSIZE(io.KeysDown); ++key) {
        if (ImGui::IsKeyReleased(key)) {
            ++releases();
        }
    }
}

bool buttonHeld() {
    if (!ImGui::GetCurrentContext()) {
        return false;
    }
    const ImGuiIO& io = ImGui::GetIO();
    return std::any_of(std::begin(io.MouseDown), std::end(io.MouseDown), [](bool down) { return down; });
}

int64_t signalOf(const Project& project) {
    return int64_t(project.changeCounter()) + releases();
}

uint32_t bytesChecksum(const Project& project) {
    uint32_t crc = 0;
    if (!ProjectFile::checksum(project, crc)) {
        Tulm::Logger::warn("UnsavedWork::checksum() -> the project does not write : {}", project.filePath);
    }
    return crc;
}

void showMark(bool marked) {
    State& seen = state();
    if (seen.marked == marked) {
        return;
    }
    seen.marked = marked;
    if (Window* window = GlobalContext::Instance()->window) {
        window->titlePrefix = marked ? "*" : "";
        window->titleDirty = true;
    }
}

// Compares now and shows the answer in the title.
bool compare(const Project& project) {
    State& seen = state();
    const Clock::time_point start = Clock::now();
    const bool changed = seen.forced || bytesChecksum(project) != seen.saved;
    const Clock::time_point end = Clock::now();
    seen.pending = false;
    seen.signal = signalOf(project);
    seen.counter = project.changeCounter();
    seen.cost = end - start;
    seen.nextConfirm = end + std::max<Clock::duration>(MinimumPause, seen.cost * PauseFactor);
    showMark(changed);
    return changed;
}

void takeBaseline(const Project& project, uint32_t checksum) {
    State& seen = state();
    seen.saved = checksum;
    seen.settling = false;
    seen.forced = false;
    seen.pending = false;
    seen.signal = signalOf(project);
    seen.counter = project.changeCounter();
    showMark(false);
}

bool saveCurrent() {
    Project* project = GlobalContext::Instance()->project;
    if (!project) {
        return true;
    }
    if (project->filePath.empty()) {
        // The question cannot wait for a path: ask for one, and keep the project until it is saved.
        FileAction::SaveAsProject();
        return false;
    }
    return Saver::Save(project);
}

} // namespace

void Observe() {
    countReleases();
    const Project* project = GlobalContext::Instance()->project;
    State& seen = state();
    // A new project is made before the one it replaces goes, so it never has that one's address.
    if (project != seen.project) {
        const bool marked = seen.marked;
        seen = {};
        seen.marked = marked;
        seen.project = project;
        seen.settling = project != nullptr;
        showMark(false);
    }
}

void Settle() {
    const Project* project = GlobalContext::Instance()->project;
    State& seen = state();
    if (!project || project != seen.project) {
        return;
    }
    if (seen.settling) {
        const bool forced = seen.forced;
        const Clock::time_point start = Clock::now();
        takeBaseline(*project, bytesChecksum(*project));
        seen.cost = Clock::now() - start;
        seen.forced = forced;
        showMark(forced);
        return;
    }
    if (signalOf(*project) != seen.signal) {
        seen.signal = signalOf(*project);
        seen.pending = true;
    }
    // Not while a button is held: a drag confirms once it ends.
    if (seen.pending && !buttonHeld() && Clock::now() >= seen.nextConfirm) {
        if (seen.cost > FrameBudget) {
            seen.pending = false;
            if (project->changeCounter() != seen.counter) {
                showMark(true);
            }
        } else {
            compare(*project);
        }
    }
}

bool HasChanges() {
    Observe();
    const Project* project = GlobalContext::Instance()->project;
    State& seen = state();
    if (!project) {
        return false;
    }
    if (seen.settling) {
        return seen.forced;
    }
    return compare(*project);
}

bool Marked() {
    return state().marked;
}

void Saved(const Project* project) {
    Observe();
    if (project && project == state().project) {
        takeBaseline(*project, project->fileChecksum);
    }
}

void MarkChanged() {
    Observe();
    State& seen = state();
    if (seen.project) {
        seen.forced = true;
        showMark(true);
    }
}

bool ChangedUntilSaved(const Project* project) {
    Observe();
    return project && project == state().project && state().forced;
}

void Guard(const char* action, std::function<void()> proceed) {
    AskUnsavedWork(HasChanges(), action, saveCurrent, std::move(proceed));
}

} // namespace Tulm::Studio::IntegrationUI::UnsavedWork
