#pragma once

#include "studio/panels/EditableBase.h"

#include <string>

namespace Tulm::Studio::IntegrationUI {

class Asset;

// The inspector panel of an asset: identity, type, the file with its modify and refresh buttons, and the
// checksum. A file that is gone or could not be loaded shows a warning; the buttons stay usable.
class EditableAsset : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    Asset* last = nullptr;
};

// The file of the asset again: its checksum read anew (a changed one makes a loaded asset reload) and the items
// that show it told.
void RefreshAssetFile(Asset& asset);
// The dialog filter of "Modify Filepath": the extension of the asset's path, else of its name, else none.
std::string ModifyFilepathFilter(const Asset& asset);

} // namespace Tulm::Studio::IntegrationUI
