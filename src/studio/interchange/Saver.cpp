/*
 * Writes a project to disk and, once that has worked, brings the rest of the studio in line with
 * it. Save does the writing, then updates the checksum, the unsaved-work baseline and the window
 * title, and last notifies the expansion registry. SaveAs settles the target name, puts it into
 * the project and goes through Save, which knows no path but the project's own.
 */
#include "studio/interchange/Saver.h"

#include "studio/core/ExpansionRegistry.h"
#include "studio/core/GlobalContext.h"
#include "studio/core/Notification.h"
#include "studio/core/Preference.h"
#include "studio/document/Project.h"
#include "studio/document/ProjectFile.h"
#include "studio/files/FileSystem.h"
#include "studio/interchange/UnsavedWork.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/Core/TextTable.h"

namespace Tulm::Studio::IntegrationUI {

namespace {

const char* translated(const char* key) {
    return TextTable::lookup(TextTable::instance().current(), key);
}

void reportUnwritable(const std::string& path) {
    Tulm::Logger::fatal("Saver::Save() -> file cannot be written : {}", path);
    Notification::post(Notification::ERROR, translated("Not Saved"), FileSystem::normalizeUTF8(path));
}

} // namespace

bool Saver::Save(Project* project) {
    if (!project || project->filePath.empty()) {
        return false;
    }
    const std::string& path = project->filePath;
    uint32_t checksum = 0;
    if (!ProjectFile::save(*project, path, &checksum)) {
        reportUnwritable(path);
        return false;
    }
    Tulm::Logger::info("Saver::Save() -> {}", path);
    Notification::post(Notification::SUCCESS, translated("Saved"), FileSystem::normalizeUTF8(path));
    // The bytes just written are the file: their CRC is the file's.
    project->fileChecksum = checksum;
    // Has to follow the checksum assignment: Saved takes project->fileChecksum as the baseline
    // that later changes are compared with.
    UnsavedWork::Saved(project);
    GlobalContext::Instance()->SetWindowTitle(FileSystem::toUTF8String(FileSystem::toPath(path).filename()));
    ExpansionRegistry::instance().notifyProjectSaved(project);
    return true;
}

bool Saver::SaveAs(Project* project, const std::string& path) {
    if (!project || path.empty()) {
        return false;
    }
    FileSystem::Path target = FileSystem::toPath(path);
    std::error_code error;
    if (std::filesystem::is_directory(target, error)) {
        return false;
    }
    // The last extension is replaced, not added to: "plan.v2" becomes "plan.vlproj", and so does
    // "plan".
    target.replace_extension(".vlproj");
    // The dialog asked before replacing the file chosen, not the one the new extension names.
    if (target != FileSystem::toPath(path) && target != FileSystem::toPath(project->filePath) &&
        std::filesystem::exists(std::filesystem::symlink_status(target, error))) {
        // symlink_status looks at the name itself, so a link whose target is gone counts as an
        // existing file here.
        Tulm::Logger::warn("Saver::SaveAs() -> file exists, not replaced : {}", FileSystem::toString(target));
        Notification::post(Notification::WARNING, translated("Not Saved"), FileSystem::toUTF8String(target));
        return false;
    }
    const std::string previous = project->filePath;
    // Save reads its path from the project, so the new one has to go in first; the old one returns
    // if the write fails.
    project->filePath = FileSystem::toString(target);
    if (!Save(project)) {
        project->filePath = previous;
        return false;
    }
    if (Preference* preference = GlobalContext::Instance()->preference.get()) {
        preference->addRecentProject(FileSystem::toUTF8String(target));
    }
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
