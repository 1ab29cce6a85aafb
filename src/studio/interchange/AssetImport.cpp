/*
 * Brings files into the current project as assets, from a dialog for files, a dialog for a folder,
 * or a direct call. A path is first looked up in the project's asset dictionary, and only an
 * unknown one reaches addUnknownPath, which creates the asset and records the command. Both batch
 * imports open a command group around their additions, and only when something new is found.
 * importFiles goes through AddAsset for each path, while ImportFolder removes duplicates itself,
 * brings the dictionary up to date once and then calls addUnknownPath directly.
 */
#include "studio/interchange/AssetImport.h"

#include "studio/core/ActionSupport.h"
#include "studio/widgets/ConfirmBoxManager.h"
#include "studio/interchange/PopupImportAssetByType.h"
#include "studio/core/ExpansionRegistry.h"
#include "studio/core/FileBrowser.h"
#include "studio/core/GlobalContext.h"
#include "studio/commands/CommandAssetAddOrRemove.h"
#include "studio/document/Asset.h"
#include "studio/document/AssetDictionary.h"
#include "studio/document/Project.h"
#include "studio/files/FileSystem.h"

#include "Tulm/Core/TextTable.h"

#include "Tulm/Core/Logger.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

namespace {

namespace fs = std::filesystem;

// The walk reaches directories this many levels below the imported folder.
constexpr int kMaxDepth = 8;

// The file's weakly canonical form, or the path itself when the file system refuses it.
fs::path canonicalOrSelf(const fs::path& path) {
    std::error_code error;
    // Links and ".." are resolved in the part of the path that exists, and the rest is kept, so a
    // path that does not exist yet still gives a result. The error code keeps the call from
    // throwing on file system errors.
    fs::path canonical = fs::weakly_canonical(path, error);
    return error ? path : canonical;
}

// Whether the linked folder is the folder holding the link or one above it: entering it would walk in a circle.
bool leadsBack(const fs::path& link, const fs::path& holder) {
    const fs::path target = canonicalOrSelf(link);
    const fs::path at = canonicalOrSelf(holder);
    // Paths are compared name by name, not as text. A link to /a/b held in /a/b/c uses up the
    // whole target and leads back; held in /a/bc it does not, since "b" and "bc" differ.
    auto [mismatch, unused] = std::mismatch(target.begin(), target.end(), at.begin(), at.end());
    return mismatch == target.end();
}

const char* translated(const char* key) {
    return TextTable::lookup(TextTable::instance().current(), key);
}

void importFiles(const std::vector<const char*>& paths) {
    Project* project = GlobalContext::Instance()->project;
    if (!project) {
        return;
    }
    AssetDictionary& dictionary = project->assetDictionary();
    dictionary.rebuild(*project);
    // Applies the same two tests that decide further down whether an asset is added: the path is
    // not in the dictionary, and its extension has a type.
    const bool anyNew = std::any_of(paths.begin(), paths.end(), [&](const char* path) {
        return path && !dictionary.find(path) && Asset::typeForPath(path) != Asset::Unknown;
    });
    // Nothing new leaves the history as it was.
    std::optional<CommandGroup> entry;
    // The optional keeps the group open until the function returns, so the additions below fall
    // into one history entry.
    if (anyNew) {
        entry.emplace(MapCommands(), nullptr, nullptr);
    }
    for (const char* path : paths) {
        if (path) {
            // Also called when nothing is new, because a file of unknown type still has to be
            // offered to the expansions.
            AssetAction::AddAsset(project, path, 0);
        }
    }
}

// The asset of a path the project does not know yet, its addition recorded.
Asset* addUnknownPath(Project* project, const std::string& path, int32_t type) {
    // Type 0 asks for the type by extension. If it is still 0 afterwards, the expansions are
    // offered the path, no asset is created here, and the caller gets null whatever they do with
    // it.
    if (type == 0) {
        type = Asset::typeForPath(path);
    }
    if (type == 0) {
        Asset* offered = nullptr;
        ExpansionRegistry::instance().onImportAsset(path, offered);
        return nullptr;
    }
    // A Potree set is known by its folder's name, not by its metadata file's.
    const fs::path file(path);
    const fs::path shown =
        file.filename() == Asset::PotreeMetadataName && type == Asset::PointCloud ? file.parent_path() : file;
    // Only the name is normalised; the file path is stored as it was given. A Potree set in a
    // folder named Trees becomes the asset "Trees".
    const std::string name = FileSystem::normalizeUTF8(shown.filename().string());
    auto* asset = project->create<Asset>(name);
    if (!asset) {
        return nullptr;
    }
    asset->assetType = type;
    asset->setFilePath(path, true);
    auto* command = MapCommands().push<CommandAssetAddOrRemove<CommandFacing::Add>>(project, asset);
    // The first addition is carried out by the command's own redo, so it takes the same way as a
    // redo from the history.
    command->redo();
    return asset;
}

} // namespace

namespace AssetAction {

// Built on the first call and kept, so later changes to the extension table would not show. With a
// and c of one type and b of another, read in the order a, b, c, the result is "a,b,c;a,c;b".
const std::string& ImportFilter() {
    static const std::string filter = [] {
        const auto& table = Asset::extensionTable();
        std::string all;
        std::vector<std::pair<int32_t, std::string>> groups;
        for (const auto& [extension, type] : table) {
            all += (all.empty() ? "" : ",") + extension;
            // A linear search over a vector keeps the groups in the order in which their types
            // first appear in the table.
            auto group =
                std::find_if(groups.begin(), groups.end(), [type = type](const auto& g) { return g.first == type; });
            if (group == groups.end()) {
                groups.emplace_back(type, extension);
            } else {
                group->second += "," + extension;
            }
        }
        // A Potree set's folder is picked by its metadata file.
        for (auto& group : groups) {
            if (group.first == Asset::PointCloud) {
                group.second += std::string(",") + Asset::PotreeMetadataName;
                all += std::string(",") + Asset::PotreeMetadataName;
            }
        }
        for (const auto& group : groups) {
            all += ";" + group.second;
        }
        return all;
    }();
    return filter;
}

// The extension is compared as it stands, so the caller has to bring it into the table's form;
// ImportFolder lowers it first.
bool IsImportable(const std::string& extension) {
    return Asset::extensionTable().count(extension) != 0;
}

void ImportAsset() {
    NFD::FileBrowser::Options options;
    options.message = translated("Import Assets");
    options.filterList = ImportFilter();
    options.flags = 1;
    NFD::FileBrowser::instance().request(NFD::FileBrowser::OPEN_MULTIPLE, std::move(options),
                                         [](NFD::FileBrowser::Result result, const std::vector<const char*>& paths) {
                                             if (result == NFD::FileBrowser::ACCEPTED) {
                                                 importFiles(paths);
                                             }
                                         });
}

void ImportAssetFolder() {
    NFD::FileBrowser::Options options;
    options.message = translated("Import Asset Folder");
    options.flags = 1;
    NFD::FileBrowser::instance().request(
        NFD::FileBrowser::PICK_FOLDER, std::move(options),
        [](NFD::FileBrowser::Result result, const std::vector<const char*>& paths) {
            if (result != NFD::FileBrowser::ACCEPTED || paths.empty() || !paths[0]) {
                return;
            }
            // The folder is copied into a string of its own because the popup's answer can come
            // after the dialog's path pointers have gone.
            ConfirmBoxManager::instance().open<PopupImportAssetByType>(
                [folder = std::string(paths[0])](PopupImportAssetByType* popup, int answer) {
                    if (answer == 2) {
                        // The set is passed even when it is empty, and then no file matches; only
                        // a null pointer means every importable type.
                        const std::set<std::string> chosen(popup->chosen.begin(), popup->chosen.end());
                        ImportFolder(folder, &chosen);
                    }
                });
        });
}

size_t ImportFolder(const std::string& folder, const std::set<std::string>* extensions) {
    Project* project = GlobalContext::Instance()->project;
    if (!project) {
        return 0;
    }
    std::set<fs::path> found;
    // Folders still to be read, with their depth, the imported folder being 0. The order of the
    // walk does not matter, because the found files are sorted by the set.
    std::vector<std::pair<fs::path, int>> stack{{fs::path(folder), 0}};
    while (!stack.empty()) {
        auto [directory, depth] = std::move(stack.back());
        stack.pop_back();
        std::error_code error;
        fs::directory_iterator it(directory, fs::directory_options::skip_permission_denied, error);
        // An error ends the loop for this folder only: files already found in it are kept, and the
        // walk goes on with the rest of the stack.
        for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
            const fs::directory_entry& entry = *it;
            std::error_code statError;
            if (entry.is_directory(statError)) {
                // Directories at depth 8 are still read, but those inside them are not entered.
                // leadsBack catches links to a folder above; circles through links between
                // separate folders are ended by this depth limit.
                if (depth < kMaxDepth && !(entry.is_symlink(statError) && leadsBack(entry.path(), directory))) {
                    stack.emplace_back(entry.path(), depth + 1);
                }
                continue;
            }
            if (!entry.is_regular_file(statError)) {
                continue;
            }
            const std::string extension = FileSystem::lowerExtensionString(entry.path().string());
            if (IsImportable(extension) && (!extensions || extensions->contains(extension))) {
                found.insert(entry.path());
            }
        }
        if (error) {
            Logger::info("AssetAction::ImportFolder() -> cannot read {} : {}", directory.string(), error.message());
        }
    }
    // One file reached under two paths is imported under the first of them.
    std::vector<std::string> kept;
    std::set<fs::path> files;
    for (const fs::path& path : found) {
        // If b is a link to a, then a/x.png and b/x.png have one canonical path. The set is
        // sorted, so a/x.png comes first and is kept.
        if (files.insert(canonicalOrSelf(path)).second) {
            kept.push_back(path.string());
        }
    }
    // The dictionary is brought up to date once: the files are distinct, so none can be added twice here.
    AssetDictionary& dictionary = project->assetDictionary();
    dictionary.rebuild(*project);
    // These pointers refer into kept, which must not grow from here on.
    std::vector<const std::string*> unknown;
    for (const std::string& path : kept) {
        if (!dictionary.find(path)) {
            unknown.push_back(&path);
        }
    }
    // Nothing new leaves the history as it was.
    if (!unknown.empty()) {
        CommandGroup entry(MapCommands(), nullptr, nullptr);
        for (const std::string* path : unknown) {
            addUnknownPath(project, *path, 0);
        }
    }
    // Counts known files as well: of ten files kept with four already in the project, six are
    // added and the answer is 10.
    return kept.size();
}

Asset* AddAsset(Project* project, const std::string& path, int32_t type) {
    if (!project) {
        return nullptr;
    }
    AssetDictionary& dictionary = project->assetDictionary();
    // The dictionary is rebuilt on each call, which is why ImportFolder does not come through here
    // for its many files.
    dictionary.rebuild(*project);
    // A known asset is returned as it is, even if the caller asked for another type.
    if (Asset* known = dictionary.find(path)) {
        return known;
    }
    return addUnknownPath(project, path, type);
}

} // namespace AssetAction

} // namespace Tulm::Studio::IntegrationUI
