#pragma once

#include "studio/commands/CommandBase.h"

namespace Tulm::Studio::IntegrationUI {

class GeometryItem;
class POIItem;

// Links a POI to a geometry item, or unlinks it (null). Main thread only.
class CommandPOILinkGeometry : public CommandBase {
public:
    CommandPOILinkGeometry(POIItem* poi, GeometryItem* oldGeometry, GeometryItem* newGeometry)
        : poi(poi), oldGeometry(oldGeometry), newGeometry(newGeometry) {}
    ~CommandPOILinkGeometry() override = default;

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool isMergeable() const override { return true; }

    POIItem* poi;
    GeometryItem* oldGeometry;
    GeometryItem* newGeometry;
};

} // namespace Tulm::Studio::IntegrationUI
