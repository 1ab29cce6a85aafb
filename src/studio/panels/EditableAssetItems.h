#pragma once

#include "studio/panels/EditableBase.h"

namespace Tulm::Studio::IntegrationUI {

class ImageItem;
class ModelItem;
class VectorMapItem;

// The inspector panels of the items that show an asset file: each starts with the item's identity and its asset,
// picked among the project's assets of the item's asset type, then the transform and the item's own settings.
// A new asset is taken at the item's next update; none of these edits is a command, but the transform's are.
class EditableModelItem : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    ModelItem* last = nullptr;
};

class EditableImageItem : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    ImageItem* last = nullptr;
};

class EditableVectorMapItem : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    VectorMapItem* last = nullptr;
};

// The names of the model auto-rotate modes, untranslated, in mode order.
const char* const* AutoRotateNames();
constexpr int kAutoRotateCount = 4;

} // namespace Tulm::Studio::IntegrationUI
