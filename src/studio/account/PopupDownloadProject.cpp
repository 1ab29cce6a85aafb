/*
 * Runs the project download box as a small state machine that moves on once per frame in
 * Internal::render(). It goes from PopupNew to PopupListing while the project list is fetched, to
 * PopupReady for the form, to PopupBusy while a session transfers, and ends in PopupDone or
 * PopupFailed. The end is turned into `result` (1 cancelled, 2 downloaded, 3 failed), which
 * resolveResult() hands to the box base and onClose() passes on with the project file's path. The
 * state object is shared because a folder picker can answer after the box is gone.
 */
#include "studio/account/PopupDownloadProject.h"

#include "studio/account/detail/SyncPopupInternals.h"
#include "studio/core/FileBrowser.h"
#include "studio/core/GlobalContext.h"
#include "studio/core/Notification.h"
#include "studio/document/Project.h"
#include "studio/files/FileSystem.h"
#include "studio/widgets/ConfirmBoxFlags.h"
#include "studio/widgets/TranslatedLabel.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/Core/ScratchText.h"
#include "Tulm/UI/Icons.h"
#include "Tulm/UI/Widgets.h"

#include <imgui.h>

#include <cstdio>

namespace Tulm::Studio::IntegrationUI {

namespace {

constexpr float kButtonWidth = 180.0f;

Project* currentProject() {
    return GlobalContext::Instance()->project;
}

// "description (e-mail)" in a scratch text.
const char* snapshotLabel(const PopupDownloadProject::Internal::ServerSnapshot& snapshot) {
    // Text beyond the scratch capacity is cut off, so a very long description can push the e-mail
    // out of the label.
    char* text = ScratchText::next();
    std::snprintf(text, ScratchText::Capacity, "%s (%s)", snapshot.description.c_str(), snapshot.email.c_str());
    return text;
}

} // namespace

PopupDownloadProject::PopupDownloadProject(int32_t id, uint32_t flags, Callback callback)
    : ConfirmBoxDelegatorBase(id, flags | NoButtons | Wide), callback(std::move(callback)),
      state(std::make_shared<Internal>()) {
    state->owner = this;
    state->self = state;
}

PopupDownloadProject::~PopupDownloadProject() {
    // A folder picker still to answer finds no box.
    state->owner = nullptr;
}

void PopupDownloadProject::onRender() {
    state->render();
}

// The path comes from the session whatever the result, and is empty when no download was ever
// submitted; the receiver has to look at `result` first.
void PopupDownloadProject::onClose(int result) {
    if (callback) {
        callback(this, result, state->session ? state->session->projectFilePath() : std::string());
    }
}

// The click flags are ignored because the form draws its own buttons. While `result` is 0 the
// caller's value is left as it was.
void PopupDownloadProject::resolveResult(int* result, bool, bool) {
    if (state->result) {
        *result = state->result;
    }
}

const char* PopupDownloadProject::title() {
    const bool busy = state->state == PopupBusy;
    return ProgressTitle("Download Project", "Downloading project..", busy,
                         busy && state->session ? state->session->doneCount() : 0,
                         busy && state->session ? state->session->entryCount() : 0);
}

const char* PopupDownloadProject::icon() {
    return Icons::Download;
}

// Called every frame, but leaving PopupNew at once makes it send a single request. The answer is
// collected from `list` by takeList() in this or a later frame.
void PopupDownloadProject::Internal::prepare() {
    if (state != PopupNew) {
        return;
    }
    state = PopupListing;
    list = std::make_shared<HandOver<ProjectList>>();
    RequestProjectList(list, true);
}

void PopupDownloadProject::Internal::takeList() {
    if (state != PopupListing || !list) {
        return;
    }
    for (ProjectList& answer : list->take()) {
        if (!answer.read || answer.projects.empty()) {
            state = PopupFailed;
            return;
        }
        projects = std::move(answer.projects);
        const Project* current = currentProject();
        selectedProject = 0;
        // Preselects the project the open one is linked to by its syncProject id. Without a link
        // or a match the first entry stays selected, which exists because an empty list has failed
        // above.
        for (size_t k = 0; current && !current->syncProject.empty() && k < projects.size(); ++k) {
            if (projects[k].id == current->syncProject) {
                selectedProject = int32_t(k);
                break;
            }
        }
        if (projects[size_t(selectedProject)].snapshots.empty()) {
            state = PopupFailed;
            return;
        }
        selectedSnapshot = 0;
        state = PopupReady;
    }
}

// Choosing another project goes back to its first snapshot, since the old index belongs to another
// list. A project without snapshots gives -1: the form then shows an empty preview and submit()
// does nothing.
void PopupDownloadProject::Internal::selectProject(int32_t index) {
    if (index < 0 || size_t(index) >= projects.size()) {
        return;
    }
    selectedProject = index;
    selectedSnapshot = projects[size_t(index)].snapshots.empty() ? -1 : 0;
}

void PopupDownloadProject::Internal::update() {
    // A true answer from the session's update() is taken as the end of the transfer. Finished can
    // still include files that failed; render() counts those separately.
    if (state == PopupBusy && session && session->update()) {
        state = session->state() == SyncDownloadSessionImpl::Finished ? PopupDone : PopupFailed;
    }
}

// Starts a new session for the chosen snapshot, then gives it a target. Replacing uses the open
// project and turns busy at once if the session accepts it; otherwise the state stays PopupReady
// and the form remains usable. Without replacing, the box stays ready until the folder picker
// answers.
void PopupDownloadProject::Internal::submit() {
    if (selectedProject < 0 || selectedSnapshot < 0) {
        return;
    }
    session.reset();
    session = SyncDownloadSessionImpl::create(projects[size_t(selectedProject)].snapshots[size_t(selectedSnapshot)].id);
    if (replace) {
        if (session->setProject(currentProject())) {
            state = PopupBusy;
        }
        return;
    }
    NFD::FileBrowser::Options options;
    options.message = TranslatedText("Download Project To..");
    // The picker starts beside the open project, where a copy is usually wanted.
    if (const Project* current = currentProject(); current && !current->filePath.empty()) {
        options.defaultPath = FileSystem::parentPathString(FileSystem::toPath(current->filePath));
    }
    // A weak reference keeps a waiting picker from holding the box's state alive after the box is
    // destroyed.
    std::weak_ptr<Internal> weak = self;
    NFD::FileBrowser::instance().request(
        NFD::FileBrowser::PICK_FOLDER, std::move(options),
        [weak](NFD::FileBrowser::Result picked, const std::vector<const char*>& paths) {
            const std::shared_ptr<Internal> internal = weak.lock();
            // A cancelled picker leaves the box ready, with its new idle session.
            if (!internal || !internal->owner || internal->state != PopupReady || !internal->session ||
                picked != NFD::FileBrowser::ACCEPTED || paths.empty() || !paths[0]) {
                return;
            }
            if (internal->session->setFolder(paths[0])) {
                internal->state = PopupBusy;
            }
        });
}

void PopupDownloadProject::Internal::render() {
    // Once there is a result the box only waits to be closed. Without this return the toast below
    // would be posted again in each further frame.
    if (result) {
        return;
    }
    prepare();
    takeList();
    if (state == PopupNew || state == PopupListing) {
        return;
    }
    // Runs before the outcome checks, so a transfer that ends in this frame is also reported in
    // it.
    update();
    if (state == PopupFailed) {
        result = 3;
        Logger::warn("PopupDownloadProject::render() -> failed, snapshot list or answer refused");
        Notification::post(Notification::ERROR, TranslatedText("Failed to download project"),
                           TranslatedText("Bad Request"));
        return;
    }
    if (state == PopupDone) {
        // The total told to the user adds the refused files to the session's entries: with 10
        // entries and 2 refused, failures are given out of 12.
        const int32_t failed = session ? session->failedCount() : 0;
        if (failed > 0) {
            // The files that failed kept what was in their place; the project is not opened half fetched.
            result = 3;
            Logger::warn("PopupDownloadProject::render() -> files failed : {} of {}", failed,
                         session->entryCount() + session->refusedCount());
            Notification::post(Notification::WARNING, TranslatedText("Failed to download project"),
                               FailedFilesText(failed, session->entryCount() + session->refusedCount()));
        } else {
            result = 2;
            Logger::info("PopupDownloadProject::render() -> downloaded : {}", session->projectFilePath());
            Notification::post(Notification::SUCCESS, TranslatedText("Successfully download project"),
                               projects[size_t(selectedProject)].snapshots[size_t(selectedSnapshot)].id);
        }
        return;
    }
    form();
}

void PopupDownloadProject::Internal::form() {
    // Taken once for the whole frame. submit() below can change `state` to PopupBusy, and testing
    // `state` again at the end would then call EndDisabled() without its BeginDisabled().
    const bool busy = state == PopupBusy;
    if (busy) {
        ImGui::BeginDisabled();
    }
    const ServerProject& project = projects[size_t(selectedProject)];
    if (Widgets::BeginCombo(TranslatedLabel("Project"), project.name.c_str())) {
        int32_t clicked = -1;
        for (size_t k = 0; k < projects.size(); ++k) {
            // The index serves as the ImGui id, so two projects of the same name remain separate
            // entries.
            ImGui::PushID(int(k));
            if (ImGui::Selectable(projects[k].name.c_str(), selectedProject == int32_t(k))) {
                clicked = int32_t(k);
            }
            ImGui::PopID();
        }
        Widgets::EndCombo();
        if (clicked >= 0) {
            selectProject(clicked);
        }
    }
    // Looked up again because the combo above may just have changed the selection; `project` would
    // still be the former one.
    const ServerProject& chosen = projects[size_t(selectedProject)];
    const char* preview = selectedSnapshot >= 0 ? snapshotLabel(chosen.snapshots[size_t(selectedSnapshot)]) : "";
    if (Widgets::BeginCombo(TranslatedLabel("Snapshot"), preview)) {
        for (size_t k = 0; k < chosen.snapshots.size(); ++k) {
            ImGui::PushID(int(k));
            if (ImGui::Selectable(snapshotLabel(chosen.snapshots[k]), selectedSnapshot == int32_t(k))) {
                selectedSnapshot = int32_t(k);
            }
            ImGui::PopID();
        }
        Widgets::EndCombo();
    }
    const Project* current = currentProject();
    const bool replaceable = current && !current->filePath.empty();
    // Clears the tick every frame while there is no saved project to replace, so submit() cannot
    // take the replace path with a stale choice. When busy, the outer disabled block already
    // covers the checkbox, so no second one is opened, and the closing test below mirrors this
    // one.
    if (!replaceable) {
        replace = false;
        if (!busy) {
            ImGui::BeginDisabled();
        }
    }
    ImGui::Checkbox(TranslatedLabel("", "Replace Current Project", "checkbox.replace"), &replace);
    if (!replaceable && !busy) {
        ImGui::EndDisabled();
    }
    // Cancel stays live while the files come: it ends the transfer at once, and what was written aside goes.
    if (busy) {
        ImGui::EndDisabled();
    }
    if (ImGui::Button(TranslatedLabel(Icons::Cancel, "Cancel", "button.cancel"), ImVec2(kButtonWidth, 0))) {
        if (session) {
            session->cancel();
        }
        result = 1;
    }
    // Disables the Download button again after Cancel, so a running transfer cannot be submitted a
    // second time.
    if (busy) {
        ImGui::BeginDisabled();
    }
    ImGui::SameLine();
    if (ImGui::Button(TranslatedLabel(Icons::Download, "Download", "button.submit"), ImVec2(kButtonWidth, 0))) {
        submit();
    }
    if (busy) {
        ImGui::EndDisabled();
        Widgets::Spinner("###spinner", 0xFFFFB43C, 0x20000000, 16.0f, 2.0f);
    }
}

} // namespace Tulm::Studio::IntegrationUI
