#pragma once

#include "studio/panels/EditableBase.h"

namespace Tulm::Studio::IntegrationUI {

class IndicatorConfigAR;
class POIConfigAR;
class POIStyleAR;
class PathFinderConfigAR;

// The property panels of the AR configurations. Each draws the object it is given when it is of its class (and
// nothing otherwise), remembers it, draws everything disabled for an uneditable object, and ends with the
// object's appendices. Edits are written in place and are not undoable. Main thread only, inside a UI frame.

// The path-finder rows, each with a help mark, and the layer list (reordered by dragging, entries removed by their
// buttons). A removed or moved layer marks the configuration changed (pending 0x20), as a row's edit does; true
// when a row changed it.
bool RenderPathFinderConfigData(PathFinderConfigAR& config);

class EditableIndicatorConfigAR : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;
    IndicatorConfigAR* shown = nullptr;
};

class EditablePOIConfigAR : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;
    POIConfigAR* shown = nullptr;
};

class EditablePathFinderConfigAR : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;
    PathFinderConfigAR* shown = nullptr;
};

// The atlas and sign-POI assets ("(use default)" for none) and a preview of the atlas the style shows: each icon
// with its name and code.
class EditablePOIStyleAR : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;
    POIStyleAR* shown = nullptr;
};

} // namespace Tulm::Studio::IntegrationUI
