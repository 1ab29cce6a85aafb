/*
 * Sorts the files behind a project's live assets into those an upload can carry and those it
 * cannot, and words the second group for the user. `gather` expands each asset into its files and
 * tests each one for place and readability; the two text methods then put different leads before
 * the same `stranded` list.
 */
#include "studio/account/ProjectUploadFiles.h"

#include "studio/document/Asset.h"
#include "studio/document/Project.h"
#include "studio/files/FileSystem.h"

#include "Tulm/Core/RelativePath.h"

#include <algorithm>

#include <unistd.h>

namespace Tulm::Studio::IntegrationUI {

namespace {

void addOnce(std::vector<std::string>& list, const std::string& value) {
    // A linear search instead of a set, because the list must keep the order of first appearance.
    if (std::find(list.begin(), list.end(), value) == list.end()) {
        list.push_back(value);
    }
}

// The files that make up one asset: its own, and a Potree set's two data files beside its metadata.
std::vector<FileSystem::Path> filesOf(const Asset& asset) {
    const FileSystem::Path path = FileSystem::toPath(asset.filePath());
    std::vector<FileSystem::Path> files{path};
    if (asset.assetType == Asset::PointCloud && path.filename() == Asset::PotreeMetadataName) {
        // Added whether or not they exist: `gather` then puts a missing one among the stranded.
        files.push_back(path.parent_path() / "hierarchy.bin");
        files.push_back(path.parent_path() / "octree.bin");
    }
    return files;
}

} // namespace

ProjectUploadFiles ProjectUploadFiles::gather(const Project& project) {
    ProjectUploadFiles out;
    // Without a project file there is no folder to measure against: both lists stay empty, and so
    // do both texts.
    if (project.filePath.empty()) {
        return out;
    }
    const FileSystem::Path folder = FileSystem::toPath(project.filePath).parent_path();
    for (const Asset* asset : project.assets) {
        if (!Statable::checkAlive(asset) || asset->filePath().empty()) {
            continue;
        }
        for (const FileSystem::Path& file : filesOf(*asset)) {
            // For a project in "/p", the file "/p/img/a.png" becomes "img/a.png" and is carried,
            // while "/q/a.png" would need "../q/a.png" and is stranded.
            const std::string relative = FileSystem::relative(file, folder).generic_string();
            const bool readable = FileSystem::isRegularFile(file) && ::access(file.c_str(), R_OK) == 0;
            if (!isContainedRelativePath(relative) || !readable) {
                addOnce(out.stranded, FileSystem::toString(file));
                continue;
            }
            addOnce(out.inside, relative);
        }
    }
    return out;
}

namespace {

std::string named(const char* lead, const std::vector<std::string>& files) {
    if (files.empty()) {
        return {};
    }
    std::string text = lead;
    for (size_t k = 0; k < files.size(); ++k) {
        text += (k ? ", " : "") + files[k];
    }
    return text;
}

} // namespace

std::string ProjectUploadFiles::strandedText() const {
    return named("Not uploaded, outside the project's folder or unreadable: ", stranded);
}

std::string ProjectUploadFiles::leftOutText() const {
    return named("Uploaded without the files outside the project's folder or unreadable: ", stranded);
}

} // namespace Tulm::Studio::IntegrationUI
