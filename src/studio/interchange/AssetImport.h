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
// The "Import Asset Folder" dialog; the chosen folder goes to the "Import Asset(s)" popup, and on its Confirm the
// files of the ticked types are imported.
void ImportAssetFolder();
// The dialog filter: every importable extension, then ";", then the extensions grouped by asset type.
const std::string& ImportFilter();
bool IsImportable(const std::string& extension);
// Every importable file below the folder, eight directory levels deep at most, in ascending path order, each path
// once; with `extensions`, only files with one of them. Linked folders are entered, and a file reached under
// several paths counts once (its first path). A folder that cannot be read adds nothing. Answers the number of
// files handed to AddAsset.
size_t ImportFolder(const std::string& folder, const std::set<std::string>* extensions = nullptr);
// The asset of one file (type 0: by its extension), its addition recorded and its checksum read; the registered
// asset for a path the project already knows (also through ".." or a link), with nothing recorded; null for a
// type the table does not know (offered to the expansions instead).
Asset* AddAsset(Project* project, const std::string& path, int32_t type);
} // namespace AssetAction

} // namespace Tulm::Studio::IntegrationUI
