/*
 * Runs the new, open, save and quit actions through callbacks installed in `operations()`. Unsaved
 * work is found by comparing the project's change counter with the one noted at the last save
 * mark. New, open and quit pass through `AskUnsavedThen`, which runs the action at once, after an
 * answer, or not at all. File dialogs deliver their result to a callback, so the work after a
 * choice happens there.
 */
#include "studio/FileAction.h"

#include "studio/FileBrowser.h"
#include "studio/GlobalContext.h"
#include "studio/StudioWindow.h"
#include "studio/document/Project.h"

#include "Tulm/Core/TextTable.h"

#include <utility>

namespace Tulm::Studio::IntegrationUI {

namespace {

// The project pointer is only compared with the current project, never followed. If the mark was
// made at counter 7, a counter of 8 means unsaved work; a different project is measured against 0
// instead.
struct SavedState {
    const Project* project = nullptr;
    int32_t counter = 0;
};

SavedState& saved() {
    static SavedState state;
    return state;
}

const char* translated(const char* key) {
    return TextTable::lookup(TextTable::instance().current(), key);
}

} // namespace

namespace FileAction {

Operations& operations() {
    static Operations instance;
    return instance;
}

bool HasUnsavedWork() {
    const Project* project = GlobalContext::Instance()->project;
    if (!project) {
        return false;
    }
    // A project never marked counts as saved at its first change count of zero.
    const int32_t counter = saved().project == project ? saved().counter : 0;
    // Tests for any difference, not for a larger value, so a counter that falls below the mark
    // also counts as unsaved.
    return project->changeCounter() != counter;
}

void MarkSaved() {
    const Project* project = GlobalContext::Instance()->project;
    saved() = {project, project ? project->changeCounter() : 0};
}

void AskUnsavedThen(const std::function<void()>& proceed) {
    if (!HasUnsavedWork()) {
        proceed();
        return;
    }
    auto& ask = operations().askUnsaved;
    if (!ask) {
        return;
    }
    // `proceed` is captured by value because the answer may arrive after this function has
    // returned and the caller's object is gone. Cancel, or a save that returns false, drops the
    // action.
    ask([proceed](Answer answer) {
        if (answer == Discard || (answer == Save && SaveProject())) {
            proceed();
        }
    });
}

void NewProject() {
    AskUnsavedThen([] {
        // The operation is looked up when the action runs, not when it is requested, and an unset
        // one does nothing.
        if (operations().create) {
            operations().create();
        }
    });
}

void LoadProject() {
    AskUnsavedThen([] {
        NFD::FileBrowser::Options options;
        options.message = translated("Open Project");
        NFD::FileBrowser::instance().request(
            NFD::FileBrowser::OPEN, std::move(options),
            [](NFD::FileBrowser::Result result, const std::vector<const char*>& paths) {
                if (result == NFD::FileBrowser::ACCEPTED && !paths.empty() && paths[0] && operations().load) {
                    operations().load(paths[0]);
                }
            });
    });
}

// True only when the save under the project's own path succeeded. Otherwise the Save As dialog is
// requested and false is returned, whatever is later chosen there, so an action waiting on this
// save does not run.
bool SaveProject() {
    if (operations().save && operations().save("")) {
        MarkSaved();
        return true;
    }
    SaveAsProject();
    return false;
}

void SaveAsProject() {
    NFD::FileBrowser::Options options;
    options.message = translated("Save Project As..");
    NFD::FileBrowser::instance().request(NFD::FileBrowser::SAVE, std::move(options),
                                         [](NFD::FileBrowser::Result result, const std::vector<const char*>& paths) {
                                             // The order matters: the save operation runs only for
                                             // an accepted, non-null path, and the project is
                                             // marked saved only if it reports success. A failed
                                             // save therefore still counts as unsaved work.
                                             if (result == NFD::FileBrowser::ACCEPTED && !paths.empty() && paths[0] &&
                                                 operations().save && operations().save(paths[0])) {
                                                 MarkSaved();
                                             }
                                         });
}

void Quit() {
    AskUnsavedThen([] {
        // Only raises the window's quit flag; nothing is torn down here.
        if (Window* window = GlobalContext::Instance()->window) {
            window->quit = true;
        }
    });
}

} // namespace FileAction

} // namespace Tulm::Studio::IntegrationUI
