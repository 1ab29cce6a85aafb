#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

namespace Tulm::Studio::IntegrationUI {

class Asset;
class Project;

// Importing files as assets of the current project, one history entry per import. Main thread only.
namespace AssetAction {
// The "Import Assets" dialog; the chosen files are imported in their order.
void ImportAsset();
// The "Import Asset Folder" dialog; the chosen folder goes to `onFolderChosen` (the import-by-type popup), or is
// imported whole when none is set.
void ImportAssetFolder();
// The dialog filter: every importable extension, then ";", then the extensions grouped by asset type.
const std::string& ImportFilter();
bool IsImportable(const std::string& extension);
// Every importable file below the folder, eight directory levels deep at most, in ascending path order, each path
// once; with `extensions`, only files with one of them. Symlinked directories are not entered. Answers the number
// of files handed to AddAsset.
size_t ImportFolder(const std::string& folder, const std::set<std::string>* extensions = nullptr);
// The asset of one file (type 0: by its extension), its addition recorded; null for a path the project already
// knows, and for a type the table does not know (offered to the expansions instead).
Asset* AddAsset(Project* project, const std::string& path, int32_t type);
} // namespace AssetAction

} // namespace Tulm::Studio::IntegrationUI
