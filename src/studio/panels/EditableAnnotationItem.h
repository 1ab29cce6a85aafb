#pragma once

#include "studio/panels/EditableBase.h"

namespace Tulm::Studio::IntegrationUI {

class AnnotationItem;

// The inspector panel of an annotation: identity, class id and colour (written at once, outside the undo
// history) and its transform (recorded as commands).
class EditableAnnotationItem : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    AnnotationItem* last = nullptr;
};

} // namespace Tulm::Studio::IntegrationUI
