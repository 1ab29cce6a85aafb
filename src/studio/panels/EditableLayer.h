#pragma once

#include "studio/panels/EditableBase.h"

namespace Tulm::Studio::IntegrationUI {

class Layer;

// The inspector panel of a layer: its identity, its type (read-only) and its hint. Edits are written into the
// layer at once, outside the undo history.
class EditableLayer : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    Layer* last = nullptr;
};

} // namespace Tulm::Studio::IntegrationUI
