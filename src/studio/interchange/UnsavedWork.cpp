#include "studio/interchange/UnsavedWork.h"

#include "studio/interchange/FileAction.h"
#include "studio/core/GlobalContext.h"
#include "studio/core/StudioWindow.h"
#include "studio/interchange/PopupUnsavedWork.h"
#include "studio/interchange/Saver.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/ProjectFile.h"
#include "studio/document/ProjectFileChecksum.h"
#include "studio/document/Stage.h"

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
// A project read from its file with more items than this takes its file's checksum, computed from the bytes the
// open read, as its baseline instead of making the bytes a save would write at its first frame: at a few
// microseconds an item, the comparison of a venue would hold the frame that first shows it for seconds.
constexpr size_t LargeProjectItems = 10000;
// Over the budget the comparison goes on a slice a frame, after the counter's mark: at least this long, or this
// share of the time between two frames when frames are slow.
constexpr auto SliceBudget = std::chrono::milliseconds(4);
constexpr int SliceShare = 8;

struct State {
    const Project* project = nullptr;
    // CRC-32 of the saver's bytes at the last save, or once the load settled, and the id counters they hold. An
    // undo takes objects back but not the ids they were given: the comparison writes the counters as they were.
    uint32_t saved = 0;
    ProjectIdCounters counters;
    // The project just became current: its first update still applies what making or reading it left pending.
    bool settling = false;
    // Changed whatever its bytes until saved.
    bool forced = false;
    // The baseline is the checksum of the file the project was read from, not of what a save would have written
    // once the load settled (a large project). The two differ only for a file this studio would write otherwise
    // (an older writer's, or one the load upgraded): such a project compares as changed once touched, never as
    // unchanged when it is not.
    bool fromFile = false;
    // No click, key or counted change since the baseline: nothing can have changed.
    bool untouched = false;
    // The cheap signal as last seen, and whether it moved since the last confirmation.
    int64_t signal = 0;
    bool pending = false;
    bool marked = false;
    // The project's change counter at the last comparison or baseline, and how long the last comparison took.
    int64_t counter = 0;
    Clock::duration cost{};
    Clock::time_point nextConfirm{};
    // A comparison a slice a frame: the signal it started from, and the time its slices took so far.
    int64_t runSignal = 0;
    Clock::duration runCost{};
    Clock::time_point lastSettle{};
};

State& state() {
    static State instance;
    return instance;
}

ProjectFileChecksum& slicedRun() {
    static ProjectFileChecksum run;
    return run;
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

uint32_t bytesChecksum(const Project& project, ProjectIdCounters* held = nullptr) {
    uint32_t crc = 0;
    if (!ProjectFile::checksum(project, crc, held ? nullptr : &state().counters, held)) {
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
    Tulm::Logger::debug("UnsavedWork::showMark() -> title : {}", marked ? "marked" : "clear");
    if (Window* window = GlobalContext::Instance()->window) {
        window->titlePrefix = marked ? "*" : "";
        window->titleDirty = true;
    }
}

// Compares now and shows the answer in the title.
bool compare(const Project& project) {
    State& seen = state();
    slicedRun().stop();
    const Clock::time_point start = Clock::now();
    const bool changed = seen.forced || bytesChecksum(project) != seen.saved;
    const Clock::time_point end = Clock::now();
    seen.pending = false;
    seen.untouched = false;
    seen.signal = signalOf(project);
    seen.counter = project.changeCounter();
    seen.cost = end - start;
    seen.nextConfirm = end + std::max<Clock::duration>(MinimumPause, seen.cost * PauseFactor);
    showMark(changed);
    return changed;
}

size_t itemCount(const Project& project) {
    size_t items = 0;
    for (const Stage* stage : project.stages) {
        for (const Layer* layer : stage->layers) {
            items += layer->items.size();
        }
    }
    return items;
}

void takeBaseline(const Project& project, uint32_t checksum, ProjectIdCounters counters) {
    State& seen = state();
    slicedRun().stop();
    seen.saved = checksum;
    seen.counters = std::move(counters);
    seen.settling = false;
    seen.forced = false;
    seen.fromFile = false;
    seen.untouched = true;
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

// Starts a comparison a slice a frame, for a project whose comparison would stall a frame.
void startRun(const Project& project) {
    State& seen = state();
    const Clock::time_point start = Clock::now();
    if (!slicedRun().start(project, &seen.counters)) {
        return;
    }
    seen.runSignal = signalOf(project);
    seen.runCost = Clock::now() - start;
    Tulm::Logger::debug("UnsavedWork::startRun() -> compares over frames : {} items", itemCount(project));
}

// The next slice of the comparison under way; its answer, once it has one, is the title's mark. A run the project
// changed under is started again later (the signal moved, so a confirmation is pending).
void resumeRun(const Project& project, Clock::duration sinceLastFrame) {
    State& seen = state();
    ProjectFileChecksum& run = slicedRun();
    if (!run.running()) {
        return;
    }
    if (signalOf(project) != seen.runSignal) {
        run.stop();
        return;
    }
    // A drag may move what it holds before it counts a change: its release starts the run again.
    if (buttonHeld()) {
        return;
    }
    const Clock::time_point start = Clock::now();
    const bool over = run.resume(project, std::max<Clock::duration>(SliceBudget, sinceLastFrame / SliceShare));
    const Clock::time_point end = Clock::now();
    seen.runCost += end - start;
    if (!over) {
        return;
    }
    if (!run.lost()) {
        const bool changed = seen.forced || run.crc() != seen.saved;
        seen.untouched = false;
        seen.counter = project.changeCounter();
        seen.cost = seen.runCost;
        seen.nextConfirm = end + MinimumPause;
        Tulm::Logger::debug("UnsavedWork::resumeRun() -> compared over frames : {}, {} ms",
                            changed ? "changed" : "unchanged",
                            std::chrono::duration_cast<std::chrono::milliseconds>(seen.runCost).count());
        showMark(changed);
    }
    run.stop();
}

} // namespace

void Observe() {
    countReleases();
    const Project* project = GlobalContext::Instance()->project;
    State& seen = state();
    // A new project is made before the one it replaces goes, so it never has that one's address.
    if (project != seen.project) {
        slicedRun().stop();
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
    const Clock::time_point now = Clock::now();
    const Clock::duration sinceLastFrame =
        seen.lastSettle == Clock::time_point{} ? Clock::duration{} : now - seen.lastSettle;
    seen.lastSettle = now;
    if (seen.settling) {
        const bool forced = seen.forced;
        if (project->fileChecksum != 0 && !project->filePath.empty() && itemCount(*project) > LargeProjectItems) {
            // The counters as the load left them, which are the file's unless the load had to raise them.
            ProjectIdCounters counters;
            ProjectFile::idCounters(*project, counters);
            takeBaseline(*project, project->fileChecksum, std::move(counters));
            seen.fromFile = true;
            // Unmeasured, but far over the budget: the title follows the change counter.
            seen.cost = 2 * FrameBudget;
        } else {
            const Clock::time_point start = Clock::now();
            ProjectIdCounters counters;
            const uint32_t crc = bytesChecksum(*project, &counters);
            takeBaseline(*project, crc, std::move(counters));
            seen.cost = Clock::now() - start;
        }
        seen.forced = forced;
        showMark(forced);
        return;
    }
    if (signalOf(*project) != seen.signal) {
        seen.signal = signalOf(*project);
        seen.pending = true;
        seen.untouched = false;
    }
    // Not while a button is held: a drag confirms once it ends.
    if (seen.pending && !buttonHeld() && Clock::now() >= seen.nextConfirm) {
        if (seen.cost > FrameBudget) {
            // The counter marks at once; the comparison a slice a frame then says whether the bytes differ (an
            // undo back to the saved state clears the mark).
            seen.pending = false;
            if (project->changeCounter() != seen.counter) {
                showMark(true);
            }
            startRun(*project);
            seen.nextConfirm = Clock::now() + MinimumPause;
        } else {
            compare(*project);
        }
    }
    resumeRun(*project, sinceLastFrame);
}

bool HasChanges() {
    Observe();
    const Project* project = GlobalContext::Instance()->project;
    State& seen = state();
    if (!project) {
        return false;
    }
    // A held button may be a drag that moves what it holds before it counts a change.
    if (seen.settling || (seen.fromFile && seen.untouched && signalOf(*project) == seen.signal && !buttonHeld())) {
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
        // The same frame as the save's bytes, which hold these counters.
        ProjectIdCounters counters;
        ProjectFile::idCounters(*project, counters);
        takeBaseline(*project, project->fileChecksum, std::move(counters));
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
