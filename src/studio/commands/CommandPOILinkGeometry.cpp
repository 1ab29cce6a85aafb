/*
 * Sets a POI's linked geometry to the new item on redo and back to the old one on undo, where null
 * stands for no link, and raises LinkChanged in the POI's pending flags both times.
 */
#include "studio/commands/CommandPOILinkGeometry.h"

#include "studio/commands/CommandText.h"
#include "studio/commands/GeometryIcons.h"
#include "studio/document/POIItem.h"

namespace Tulm::Studio::IntegrationUI {

const char* CommandPOILinkGeometry::name() const {
    return commandText(newGeometry ? "POI - Link Geometry" : "POI - Unlink Geometry");
}

const char* CommandPOILinkGeometry::icon() const {
    return GeometryIcon::Link;
}

bool CommandPOILinkGeometry::redo() {
    poi->setLinkedGeometry(newGeometry);
    poi->pendingFlags |= POIItem::LinkChanged;
    return true;
}

bool CommandPOILinkGeometry::undo() {
    poi->setLinkedGeometry(oldGeometry);
    poi->pendingFlags |= POIItem::LinkChanged;
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
