/*
 * Draws the property panel of one annotation item: identity, class ID and color, transform, then
 * the panels of its appendices. Edits go straight into the item, and a bit in its pending flags
 * records which field changed.
 */
#include "studio/EditableAnnotationItem.h"

#include "studio/PanelSupport.h"
#include "studio/PanelRows.h"
#include "studio/TransformEditor.h"
#include "studio/TranslatedLabel.h"
#include "studio/document/AnnotationItem.h"

#include "Tulm/UI/Widgets.h"

namespace Tulm::Studio::IntegrationUI {

namespace {

// Separate bits, so one item can hold both changes at once: 0x10 | 0x80 gives 0x90.
constexpr uint32_t kClassIdChanged = 0x10;
constexpr uint32_t kColorChanged = 0x80;

} // namespace

void EditableAnnotationItem::render(TypeBase* object, bool) {
    auto* item = dynamic_cast<AnnotationItem*>(object);
    // Null and objects of another class both end here, leaving `last` as it was.
    if (!item) {
        return;
    }
    last = item;
    PanelScope scope(item);
    RenderIdentitySection("AnnotationItem", item);
    if (TranslatedCollapsingHeader("Properties", true)) {
        if (Tulm::Widgets::InputText(TranslatedLabel("ClassID"), &item->classId)) {
            item->pendingFlags |= kClassIdChanged;
        }
        if (ColorEditFieldRGBA(TranslatedLabel("Color"), &item->color[0])) {
            item->pendingFlags |= kColorChanged;
        }
    }
    if (TranslatedCollapsingHeader("Transform", true)) {
        RenderTransformEditor(item);
    }
    RenderAppendixPanels(item, false);
}

} // namespace Tulm::Studio::IntegrationUI
