#pragma once

#include "studio/panels/EditableBase.h"

namespace Tulm::Studio::IntegrationUI {

class StreetViewItem;

// The inspector panel of a street-view capture: its asset, axis convention, arrow sizes, the facts of the loaded
// capture and its transform.
class EditableStreetViewItem : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    StreetViewItem* last = nullptr;
};

} // namespace Tulm::Studio::IntegrationUI
