/*
 * Carries out the editor's new, open, save and quit commands on the project held by GlobalContext.
 * Opening and saving under a new path go through a file-dialog request whose callback does the
 * work once a path has been accepted. Opening loads the file into a LoaderProject and inflates it,
 * which replaces the current project; saving hands the project to Saver.
 */
#include "studio/interchange/FileAction.h"

#include "studio/core/FileBrowser.h"
#include "studio/core/GlobalContext.h"
#include "studio/interchange/LoaderProject.h"
#include "studio/core/Notification.h"
#include "studio/core/Preference.h"
#include "studio/interchange/Saver.h"
#include "studio/core/StudioWindow.h"
#include "studio/document/LocaleString.h"
#include "studio/document/Project.h"
#include "studio/files/FileSystem.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/TemplateRunnable.h"
#include "Tulm/Core/TextTable.h"

namespace Tulm::Studio::IntegrationUI {

namespace {

const char* translated(const char* key) {
    return TextTable::lookup(TextTable::instance().current(), key);
}

NFD::FileBrowser::Options projectDialog(const char* title) {
    NFD::FileBrowser::Options options;
    options.message = translated(title);
    options.filterList = "vlproj";
    options.flags = 1;
    return options;
}

} // namespace

// Inflating already makes the template the current project; what follows just sets its locale.
Project* CreateDefaultProject() {
    LoaderProject loader;
    loader.ParseIndoorTemplate();
    Project* project = loader.InflateProject();
    if (!project) {
        return nullptr;
    }
    const Preference* preference = GlobalContext::Instance()->preference.get();
    const int32_t locale = preference ? preference->getLocaleType() : 0;
    // The range check guards the index into flags. A value outside it leaves the template's own
    // locale settings and the shared LocaleConfig as they are.
    if (locale >= 0 && locale < LocaleString::Count) {
        project->localeConfig.primary = locale;
        // Clearing first leaves the chosen locale as the sole one switched on, whatever the
        // template had set.
        project->localeConfig.flags.fill(0);
        project->localeConfig.flags[locale] = 1;
        LocaleConfig::current() = project->localeConfig;
    }
    return project;
}

void FileAction::NewProject() {
    Tulm::Context* context = GlobalContext::Instance()->context;
    if (!context) {
        CreateDefaultProject(); // no frame runs without an engine: at once
        return;
    }
    // Inflating disposes the previous project, so the swap waits until the current frame has been
    // rendered.
    context->postRenderSignal.connect(Tulm::Runnable::create([] { CreateDefaultProject(); }, Tulm::Runnable::ONCE));
}

void FileAction::LoadProject() {
    NFD::FileBrowser::instance().request(NFD::FileBrowser::OPEN, projectDialog("Open Project"),
                                         [](NFD::FileBrowser::Result result, const std::vector<const char*>& paths) {
                                             if (result == NFD::FileBrowser::ACCEPTED && !paths.empty() && paths[0]) {
                                                 OpenProject(paths[0]);
                                             }
                                         });
}

bool FileAction::OpenProject(const std::string& path) {
    LoaderProject loader;
    // The short circuit keeps InflateProject() from running on a file that load() refused; either
    // failure ends in the same toast.
    if (loader.load(path) && loader.InflateProject()) {
        return true;
    }
    Notification::post(Notification::ERROR, translated("Not Opened"), FileSystem::normalizeUTF8(path));
    return false;
}

void FileAction::SaveProject() {
    Project* project = GlobalContext::Instance()->project;
    if (project && project->filePath.empty()) {
        SaveAsProject();
        return;
    }
    Saver::Save(project);
}

void FileAction::SaveAsProject() {
    NFD::FileBrowser::instance().request(NFD::FileBrowser::SAVE, projectDialog("Save Project As.."),
                                         [](NFD::FileBrowser::Result result, const std::vector<const char*>& paths) {
                                             if (result == NFD::FileBrowser::ACCEPTED && !paths.empty() && paths[0]) {
                                                 // The project is looked up when the dialog answers,
                                                 // so the one current at that moment is saved.
                                                 Saver::SaveAs(GlobalContext::Instance()->project, paths[0]);
                                             }
                                         });
}

void FileAction::Quit() {
    if (Window* window = GlobalContext::Instance()->window) {
        window->quit = true;
    }
}

} // namespace Tulm::Studio::IntegrationUI
