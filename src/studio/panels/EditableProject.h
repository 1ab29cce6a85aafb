#pragma once

#include "studio/panels/EditableBase.h"
#include "studio/document/DocumentMath.h"

namespace Tulm::Coord {
struct CRS;
}

namespace Tulm::Studio::IntegrationUI {

class Project;

// The inspector panel of the project itself, shown when nothing is selected: identity, the coordinate reference
// system and origin (a change is collected, then applied as one undoable conversion after a confirm box), the base
// map and its opacity, the sync ids, the locales, and the appendices' panels.
class EditableProject : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    Project* last = nullptr;
};

// The origin fields of a CRS kind over an origin in the editor's y-up frame: X = x, Y = -z, altitude = y. True
// when an edit of one of them finished this frame.
bool RenderOriginFields(const Tulm::Coord::CRS* crs, double3& origin);
// Opens the apply box; a confirmation records the conversion of the project's applied setting into its target
// setting as one command and runs it.
void OpenApplyCRS(Project* project);
// What a confirmed apply box does.
void ApplyProjectCRS(Project* project, bool convert);

} // namespace Tulm::Studio::IntegrationUI
