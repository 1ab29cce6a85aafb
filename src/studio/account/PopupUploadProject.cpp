/*
 * Runs the project upload box, moved on once per frame by Internal::render(). The project list is
 * requested first, then the form collects a target, a name and a description, and submit() passes
 * them to a session that render() polls until it ends. The outcome becomes a toast and a `result`
 * (1 cancelled, 2 uploaded, 3 failed), which resolveResult() gives to the box base and onClose()
 * to the callback. Files that cannot be uploaded are named in the form before the start and again
 * in the toast.
 */
#include "studio/account/PopupUploadProject.h"

#include "studio/account/ProjectUploadFiles.h"
#include "studio/account/detail/SyncPopupInternals.h"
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

} // namespace

PopupUploadProject::PopupUploadProject(int32_t id, uint32_t flags, Callback callback)
    // The form draws its own buttons, two of 180 side by side: the wide body holds them.
    : ConfirmBoxDelegatorBase(id, flags | NoButtons | Wide), callback(std::move(callback)),
      state(std::make_unique<Internal>()) {
    state->owner = this;
}

// Defaulted here and not in the header, because unique_ptr needs the complete Internal type to
// delete it.
PopupUploadProject::~PopupUploadProject() = default;

void PopupUploadProject::onRender() {
    state->render();
}

void PopupUploadProject::onClose(int result) {
    if (callback) {
        callback(this, result);
    }
}

// A `result` of 0 means the box is still in use, and the caller's value is not touched.
void PopupUploadProject::resolveResult(int* result, bool, bool) {
    if (state->result) {
        *result = state->result;
    }
}

// The counts are read from the session only while busy; in the other states the title gets 0 of 0.
const char* PopupUploadProject::title() {
    const bool busy = state->state == PopupBusy;
    return ProgressTitle("Upload Project", "Uploading project..", busy,
                         busy && state->session ? state->session->doneCount() : 0,
                         busy && state->session ? state->session->entryCount() : 0);
}

const char* PopupUploadProject::icon() {
    return Icons::Upload;
}

// Leaves PopupNew before the request goes out, so later frames do not ask for the list again.
void PopupUploadProject::Internal::prepare() {
    if (state != PopupNew) {
        return;
    }
    state = PopupListing;
    list = std::make_shared<HandOver<ProjectList>>();
    RequestProjectList(list, false);
}

void PopupUploadProject::Internal::takeList() {
    if (state != PopupListing || !list) {
        return;
    }
    for (ProjectList& answer : list->take()) {
        // Only an unread list fails the box. An empty one is fine here, since the user can still
        // upload as "New".
        if (!answer.read) {
            state = PopupFailed;
            return;
        }
        std::vector<ServerProject> read;
        for (ProjectList::Project& listed : answer.projects) {
            read.push_back({std::move(listed.id), std::move(listed.name)});
        }
        projects = std::move(read);
        const Project* project = currentProject();
        selected = -1;
        // The empty check keeps a project that was never linked from matching a listed one with an
        // empty id.
        for (size_t k = 0; project && k < projects.size(); ++k) {
            if (!project->syncProject.empty() && projects[k].id == project->syncProject) {
                selected = int32_t(k);
                break;
            }
        }
        // A linked project takes its listed name. Otherwise the file name without its extension is
        // suggested, so "/work/Demo.ext" gives "Demo".
        name = selected >= 0 ? projects[size_t(selected)].name
               : project     ? FileSystem::normalizeUTF8(FileSystem::stemString(FileSystem::toPath(project->filePath)))
                             : std::string();
        description.clear();
        // Gathered once, when the list arrives, so the warning in the form does not follow later
        // changes to the project.
        stranded = project ? ProjectUploadFiles::gather(*project).strandedText() : std::string();
        state = PopupReady;
    }
}

// Any index outside the list means "New": with 3 projects, both -1 and 3 give -1. "New" starts
// with an empty name, not with the suggestion made from the file name.
void PopupUploadProject::Internal::select(int32_t index) {
    selected = index >= 0 && size_t(index) < projects.size() ? index : -1;
    name = selected >= 0 ? projects[size_t(selected)].name : std::string();
}

// The session receives the name and not the id of the selected entry. select() copies the listed
// name and form() locks the field, so the two agree when a listed project is chosen.
void PopupUploadProject::Internal::submit() {
    session.reset();
    session = SyncUploadSessionImpl::create(currentProject(), name, description);
    session->start();
    state = PopupBusy;
}

void PopupUploadProject::Internal::render() {
    // Stops all work after the outcome is known; otherwise the toast would repeat in every frame
    // until the box closes.
    if (result) {
        return;
    }
    prepare();
    takeList();
    if (state == PopupNew || state == PopupListing) {
        return;
    }
    // Polled before the outcome checks below, so the frame in which the upload ends also reports
    // it.
    if (state == PopupBusy && session && session->update()) {
        state = session->state() == SyncUploadSessionImpl::Finished ? PopupDone : PopupFailed;
    }
    if (state == PopupFailed) {
        result = 3;
        Logger::warn("PopupUploadProject::render() -> failed, project list or submit refused");
        Notification::post(Notification::ERROR, TranslatedText("Failed to upload project"),
                           TranslatedText("Bad Request"));
        return;
    }
    if (state == PopupDone) {
        const int32_t failed = session ? session->failedCount() : 0;
        // Wraps the session's left-out files in a ProjectUploadFiles with an empty first member,
        // just to use its text functions.
        const ProjectUploadFiles left{{}, session ? session->leftOutFiles() : std::vector<std::string>()};
        if (failed > 0) {
            // The snapshot exists, but not every file reached it: a new upload offers them again, and the files
            // the server holds already are not sent twice.
            result = 3;
            Logger::warn("PopupUploadProject::render() -> files failed : {} of {}", failed, session->entryCount());
            const std::string named = left.strandedText();
            Notification::post(Notification::WARNING, TranslatedText("Failed to upload project"),
                               std::string(FailedFilesText(failed, session->entryCount())) +
                                   (named.empty() ? "" : "\n" + named));
        } else {
            // Files that could not travel do not fail the upload: the snapshot holds everything else, and the
            // toast names what it lacks.
            result = 2;
            // The snapshot id shown in the toast is read from the open project, not from the
            // session, and is empty when no project is open.
            const Project* project = currentProject();
            const std::string snapshot = project ? project->syncSnapshot : std::string();
            Logger::info("PopupUploadProject::render() -> uploaded, snapshot : {}", snapshot);
            const std::string named = left.leftOutText();
            for (const std::string& file : left.stranded) {
                Logger::info("PopupUploadProject::render() -> left out : {}", file);
            }
            Notification::post(Notification::SUCCESS, TranslatedText("Successfully upload project"),
                               named.empty() ? snapshot : snapshot + "\n" + named);
        }
        return;
    }
    form();
}

void PopupUploadProject::Internal::form() {
    // Fixed for the frame: submit() sets PopupBusy further down, and the EndDisabled() at the end
    // must match what was opened here.
    const bool busy = state == PopupBusy;
    if (busy) {
        ImGui::BeginDisabled();
    }
    const char* preview = selected >= 0 ? projects[size_t(selected)].name.c_str() : TranslatedText("New");
    if (Widgets::BeginCombo(TranslatedLabel("Project"), preview)) {
        // -2 stands for no click, because -1 already means that "New" was clicked.
        int32_t clicked = -2;
        if (ImGui::Selectable(TranslatedLabel("New"), selected < 0)) {
            clicked = -1;
        }
        for (size_t k = 0; k < projects.size(); ++k) {
            ImGui::PushID(int(k));
            if (ImGui::Selectable(projects[k].name.c_str(), selected == int32_t(k))) {
                clicked = int32_t(k);
            }
            ImGui::PopID();
        }
        Widgets::EndCombo();
        if (clicked != -2) {
            select(clicked);
        }
    }
    // The name of a listed project cannot be edited. While busy the whole form is disabled
    // already, so this inner block is skipped, and the same test closes it after the field.
    if (selected >= 0 && !busy) {
        ImGui::BeginDisabled();
    }
    Widgets::InputText(TranslatedLabel("Name"), &name);
    if (selected >= 0 && !busy) {
        ImGui::EndDisabled();
    }
    Widgets::InputText(TranslatedLabel("Description"), &description);
    if (!stranded.empty()) {
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextColored(ImVec4(1.0f, 0.75f, 0.25f, 1.0f), "%s %s", Icons::Warning, stranded.c_str());
        ImGui::PopTextWrapPos();
    }
    // Cancel lies inside the disabled part, so a running upload cannot be cancelled from the form;
    // the button works only before Submit.
    if (ImGui::Button(TranslatedLabel(Icons::Cancel, "Cancel", "button.cancel"), ImVec2(kButtonWidth, 0))) {
        result = 1;
    }
    ImGui::SameLine();
    if (ImGui::Button(TranslatedLabel(Icons::Upload, "Submit", "button.submit"), ImVec2(kButtonWidth, 0))) {
        submit();
    }
    if (busy) {
        ImGui::EndDisabled();
        Widgets::Spinner("###spinner", 0xFFFFB43C, 0x20000000, 16.0f, 2.0f);
    }
}

} // namespace Tulm::Studio::IntegrationUI
