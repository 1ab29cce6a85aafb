/*
 * Borrows the draw list of a scene visit by attaching it to the visit's screen, and draws single
 * icon labels into such a list. The pointer is stored only once attachScreen succeeds, so the
 * destructor detaches just what the constructor attached.
 */
#include "studio/ar/ViewDrawList.h"

#include "Tulm/Draw/DrawList.h"
#include "Tulm/Draw/DrawListLabels.h"
#include "Tulm/Scene/SceneVisitor.h"
#include "Tulm/Text/FontRegistry.h"

#include <cstring>

namespace Tulm::Studio::IntegrationUI {

ViewDrawList::ViewDrawList(Tulm::SceneVisitor* visitor) {
    Tulm::Node* node = visitor ? visitor->drawList() : nullptr;
    if (node && node->getType() == Tulm::DRAW_LIST && visitor->screen()) {
        auto* candidate = static_cast<Tulm::DrawList*>(node);
        if (candidate->attachScreen(visitor->screen())) {
            list = candidate;
        }
    }
}

ViewDrawList::~ViewDrawList() {
    if (list) {
        list->detachScreen();
    }
}

void addIconMark(Tulm::DrawList& list, const char* icon, const filament::math::double3& at, float size,
                 uint32_t color) {
    Tulm::Font* icons = Tulm::FontRegistry::findFont(*list.getContext(), "::remixicon");
    // The font is looked up before any push, so without it nothing is drawn and no style or font
    // is left on the list.
    if (!icons) {
        return;
    }
    Tulm::DrawList::LabelScope label = list.labelScope();
    label.styles += list.pushStyleFloat(Tulm::DrawListStyle::TEXT_SIZE, size);
    label.styles += list.pushStyleColor(Tulm::DrawListStyle::TEXT_COLOR, color);
    label.fonts += list.pushFont(icons);
    list.addText(icon, std::strlen(icon), at);
}

} // namespace Tulm::Studio::IntegrationUI
